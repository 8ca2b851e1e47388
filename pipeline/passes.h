// The passes over the read buffer, written once over the masks of 64-byte blocks and compiled
// once per processor form, one header a pass under pipeline/passes/: each pipeline/form_*.cpp
// includes this inside its target region, with the layer `L` of its form, which gives a block of 64
// loaded bytes (`L::block`), `L::load`, byte equality as a 64-bit mask (`L::match`,
// `L::match_any`), replacing the bytes of a mask (`L::replace`), packing the bytes of a mask to the
// front (`L::pack`) and counting the bits of a mask (`L::count`). Everything is in an unnamed
// namespace, so that each form's file has a copy of its own, compiled for its processor.
#pragma once

#include "pipeline/form.h"
#include "pipeline/passes/plain_pass.h"
#include "pipeline/passes/record_pass.h"
#include "pipeline/passes/strip_pass.h"

namespace {

template <typename L> constexpr form_passes passes_of(const char *name)
{
    return {name, scan_lines<L>, strip_lines<L>, write_records<L>};
}

} // namespace
