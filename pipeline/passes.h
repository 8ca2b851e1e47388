// The passes over the read buffer, written once over the masks of 64-byte blocks and compiled
// once per processor kernel, one header a pass under pipeline/passes/: each
// pipeline/kernels/*.cpp includes this inside its target region, with the layer `L` of its
// kernel, which gives a block of 64 loaded bytes (`L::block`), `L::load`, a copy of 64 bytes
// (`L::copy`), byte equality as a 64-bit mask (`L::match`, `L::match_any`, and where the layer
// has a way of its own, `L::match_sets` for many sets at once or `L::match_known` for a set known
// when the pass is compiled), replacing bytes (`L::replace`: those of a mask, or those that are
// one of a few, which a layer may find by comparing again, or by matching again a known set with
// `L::replace_known` where it has `L::match_known`), packing the bytes of a mask to the front
// (`L::pack`), counting the bits of a mask (`L::count`) and counting a byte in lanes
// (`L::count_in_lanes`, into `L::lane_counts`). Everything is in an unnamed namespace, so that
// each kernel's file has a copy of its own, compiled for its processor.
#pragma once

#include "pipeline/kernel.h"
#include "pipeline/passes/plain_pass.h"
#include "pipeline/passes/record_pass.h"
#include "pipeline/passes/strip_pass.h"

namespace {

template <typename L> constexpr kernel kernel_of(const char *name, bool (*runs_here)())
{
    return {name, runs_here, scan_lines<L>, strip_lines<L>, write_records<L>};
}

} // namespace
