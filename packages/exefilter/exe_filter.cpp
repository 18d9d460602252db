#include "packages/exefilter/exe_filter.h"

#include "framework/exceptions/exceptions.h"
#include "packages/exefilter/filter_steps.h"

namespace plx::mervik {

int DecodePeImage(std::uint32_t size, std::uint8_t* image, std::uint32_t& options) {
  using namespace exefilter;
  FilterContext context(image, size);
  context.options = options & kOptionMask;
  try {
    if (!ReadImageValues(context.image, context.options, context.values)) return kDecodeRefused;
    DecodingCoder coder;
    // The packer applied the steps from 0 up; they are undone from 10 down.
    for (int step = 10; step >= 0; --step) {
      if (StepApplies(step, context)) RunStep(step, context, coder);
    }
  } catch (const ImageFault&) {
    options = context.options;
    return kDecodeFault;
  }
  options = context.options;
  return kDecodeDone;
}

void FilterExecutable(std::uint32_t options, std::uint8_t* image, std::uint32_t size) {
  options &= exefilter::kOptionMask;
  if (options == 0) return;
  if (DecodePeImage(size, image, options) != kDecodeDone) {
    throw exceptions::error(13, "Unable to decode the executable file!");
  }
}

}  // namespace plx::mervik
