/*
 * Chooses record shapes from the caller's random stream and gives their lengths; the number and
 * order of draws must stay the same for a seed to replay.
 */
#include "bench/record_shapes.h"

#include "motion/format/layout.h"

namespace bench {

int64_t RecordShape::Length() const {
  return longForm ? motion::LongRecordLength(keyCount, pairCount) : motion::kShortRecordSize;
}

RecordShape DrawShape(Random& random) {
  RecordShape shape;
  // Rolls 0 to 599 give short records, 600 to 998 ordinary long ones.
  uint32_t roll = random.Below(1000);
  if (roll < 600) {
    shape.selector = static_cast<int>(random.Below(motion::kSelectorCount));
    return shape;
  }
  shape.longForm = true;
  if (roll == 999) {  // rare large record: many keys and pairs
    shape.keyCount = 1 + random.Below(2000);
    shape.pairCount = random.Below(1000);
  } else {
    shape.keyCount = 1 + random.Below(32);
    shape.pairCount = random.Below(17);
  }
  return shape;
}

}  // namespace bench
