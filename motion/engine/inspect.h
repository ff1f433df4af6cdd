// The layout of a database as the splice would walk it, for diagnosis.
#pragma once

#include <cstdint>
#include <string>

#include "motion/engine/file_set.h"
#include "motion/engine/plan.h"

namespace motion {

class LayoutVisitor {
 public:
  virtual ~LayoutVisitor() = default;
  virtual void Front(const FrontPart& front) = 0;
  virtual void Motion(uint32_t position, const std::string& name, const RecordLayout& record) = 0;
  virtual void End(int64_t namedRecordsEnd, int64_t bytesAfter, uint32_t leadingSizeWord,
                   uint32_t trailingSizeWord) = 0;
};

// Opens `path` for reading only and walks one record per name. A record
// that cannot be walked raises its error after the records before it were
// reported. Leaves no database open.
void InspectDatabase(FileSet& files, const std::string& path, LayoutVisitor& visitor);

}  // namespace motion
