#include "motion/file/stream_output.h"
#include "motion/file/uninitialized_array.h"

#include <utility>

#include "motion/file/file_system_wrapper.h"

namespace motion {
namespace {

constexpr size_t kPourBlock = size_t{1} << 20;

// Forwards all but the commit to the staging temporary.
class StreamOutput final : public TemporaryFileWrapper {
 public:
  StreamOutput(std::unique_ptr<StagingFile> staging, OutputStreamOpener open)
      : StreamOutput(*staging, std::move(staging), std::move(open)) {}

  // The staging copy is thrown away after the pour: writing it out to disk
  // would only cost time.
  [[nodiscard]] std::error_code StartWriteback(int64_t, int64_t) override { return {}; }
  [[nodiscard]] std::error_code Sync() override { return {}; }

  [[nodiscard]] std::error_code Commit(const std::string&) override {
    std::unique_ptr<OutputStream> stream;
    if (std::error_code e = open_(&stream)) return e;
    std::error_code e = Pour(*stream);
    std::error_code closed = stream->Close();
    if (!e) e = closed;
    return e;
  }

  // Whether any byte reached the stream: from then on there is no going back.
  [[nodiscard]] bool IsCommitted() const override { return started_; }
  [[nodiscard]] bool WritesThrough() const override { return true; }
  // The stream or device keeps its own rules; the staging copy is nobody's but ours.
  [[nodiscard]] std::error_code CopyAccessFrom(ReadableFile&) override { return {}; }

 private:
  [[nodiscard]] std::error_code Pour(OutputStream& stream) {
    auto block = UninitializedArray<char>(kPourBlock);
    for (int64_t offset = 0;;) {
      size_t got = 0;
      if (std::error_code e = staging_.ReadAt(block.get(), kPourBlock, offset, &got)) return e;
      if (got == 0) return {};
      for (size_t put = 0; put < got;) {
        size_t done = 0;
        if (std::error_code e = stream.Write(block.get() + put, got - put, &done)) return e;
        if (done == 0) return std::make_error_code(std::errc::no_space_on_device);
        started_ = true;
        put += done;
      }
      offset += static_cast<int64_t>(got);
    }
  }

  StreamOutput(StagingFile& staging, std::unique_ptr<StagingFile>&& owned, OutputStreamOpener open)
      : TemporaryFileWrapper(std::move(owned)), staging_(staging), open_(std::move(open)) {}

  StagingFile& staging_;  // the wrapper's target, owned by it
  OutputStreamOpener open_;
  bool started_ = false;
};

}  // namespace

std::unique_ptr<TemporaryFile> NewStreamOutput(std::unique_ptr<StagingFile> staging, OutputStreamOpener open) {
  return std::make_unique<StreamOutput>(std::move(staging), std::move(open));
}

}  // namespace motion
