// The passes over the read buffer, which take whole runs of lines at a time, and the processor
// kernel they run in. Each pass is written once over the 64-bit masks of 64-byte blocks and
// compiled once per kernel (pipeline/kernels/*.cpp); the kernel is chosen once, at start-up.
#pragma once

#include "transforms/text_format.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

/// The passes take the bytes in blocks of this many, one bit of a 64-bit mask a byte.
constexpr size_t BLOCK_SIZE = 64;

/// Bytes past the end of its input that a pass may read, and past the end of what it writes
/// that it may overwrite: a whole block is loaded and stored where a few bytes are wanted.
constexpr size_t PASS_OVERRUN = BLOCK_SIZE;

/// The directive stages that are on. The scan of plain copying leaves a line that may open a
/// directive they act on to the line-by-line way, which decides exactly what happens to it.
struct directive_rules {
    bool blank_file_directives;
    bool screen_directives;
};

/// A scan of plain copying (with the directive rules, of -s and -F without -c) over the bytes a
/// reader holds, which begin a line. It keeps the masks of the block it is in, so that it goes
/// on after a changed line without looking at any byte twice.
struct line_scan {
    const char *bytes; // PASS_OVERRUN bytes past `length` must be readable
    size_t length;
    directive_rules rules;
    size_t line_start;         // the first byte not yet handed out
    size_t block_start;        // of the block in hand, or of the next one when there is none
    bool have_block;           // the masks below are those of the block in hand
    uint64_t newlines;         // of the block in hand
    uint64_t directive_starts; // line starts of the block in hand that may open a directive
    uint64_t untaken;          // the bytes of the block in hand not yet handed out
    uint64_t carry_start;      // 1 when the next block begins a line
};

struct scan_step {
    size_t unchanged_length; // bytes of whole lines that the stages leave as they are
    uint64_t lines;          // how many lines those are
    size_t next_line_length; // the line after them, with its newline, which the stages may
                             // change; 0 when the scan has to stop before that line
};

inline line_scan scan_start(const char *bytes, size_t length, const directive_rules &rules)
{
    return {bytes, length, rules, 0, 0, false, 0, 0, 0, 1};
}

struct stripped_run {
    size_t taken;   // bytes of whole lines read
    size_t written; // the bytes they became, but for a line to reject
    uint64_t lines; // how many lines those are
    bool stalled;   // it stopped before a line that read_line() is to take, over-long; else
                    // at the end of the bytes, or after a line to reject
    const directive *rejected; // the directive of the last line taken, when the rules reject
                               // it: the line is not written, for the caller to report it and
                               // then write it empty; else null
};

/// How the record pass writes a record.
struct record_format {
    std::string_view name;
    bool drop_blanked_directives; // as blank_file_directive() leaves them: with no record
};

struct record_batch {
    size_t taken;   // bytes of the lines taken
    size_t written; // bytes of the records written
    uint64_t lines; // how many lines were taken
    bool stalled;   // it stopped at a line that is not whole within the bytes or the line
                    // limit; else for want of room
};

/// The room the strip pass asks for in the output buffer: a line at the limit and the byte after
/// it, which tells an over-long line, and the bytes it may store past them.
constexpr size_t STRIP_PASS_ROOM = MAX_LINE_LENGTH + 1 + PASS_OVERRUN;

/// The most room the record of a line can take while the record pass builds it.
constexpr size_t record_pass_room(size_t name_length)
{
    return name_length + RECORD_OPEN.size() + MAX_LINE_LENGTH + PASS_OVERRUN + RECORD_CLOSE.size();
}

/// The passes compiled for one processor, and what they need of it.
struct kernel {
    const char *name;

    /// Whether the processor that runs the program has what the kernel was compiled for.
    bool (*runs_here)();

    /// Takes the run of unchanged lines from where the scan stands, then the line after it
    /// that the stages may change if the scan sees it whole. The scan stops before a line that
    /// it does not see whole (the last bytes, without a newline) and before an over-long line;
    /// read_line() takes over there.
    scan_step (*scan)(line_scan &scan);

    /// Strips the comments and trailing blanks of the whole lines at the front of `bytes` into
    /// `out`, which has room for length + PASS_OVERRUN bytes and does not overlap them, and blanks
    /// the lines that open a directive to blank. Each line comes out as the stages would write
    /// it, with its newline. Stops before the last bytes when they have no newline and before an
    /// over-long line; a line that opens a directive to reject it takes without writing it, and
    /// stops after it, naming its directive, so that the caller reports it after the lines
    /// before it and then writes it, empty.
    stripped_run (*strip)(const char *bytes, size_t length, char *out,
                          const directive_rules &rules);

    /// Writes the records of the lines at the front of `available` bytes at `out`, which has
    /// `room` bytes: each line's comment stripped and its list normalised. Stops at a line
    /// that is not whole within the bytes or the line limit, or when the room left might not
    /// hold the next record (see record_pass_room()).
    record_batch (*records)(const char *bytes, size_t available, const record_format &format,
                            char *out, size_t room);
};

/// The runs_here of a kernel that needs nothing beyond what the compiler targets.
inline bool runs_everywhere()
{
    return true;
}

/// The kernel the program runs in: the one the build forces, else the best this processor has.
const kernel &active_kernel();

/// Every kernel compiled into the build, the best first, null-terminated.
extern const kernel *const compiled_kernels[];

/// The compiled kernel of that name, or null.
const kernel *kernel_named(std::string_view name);
