// A diagnostic is the program's name, ": " and the message, whole, whatever its length: those
// that fit the buffer of a diagnostic leave in one write, longer ones by stdio in pieces.

#include "pipeline/diagnostics.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(report, writes_the_name_and_the_whole_message_and_sets_the_status)
{
    const std::string prefix = program_name + std::string(": ");
    // The last byte of the buffer of a diagnostic is kept for the formatter's NUL.
    const size_t buffer = DIAGNOSTIC_BUFFER_SIZE;
    for (const size_t length : {size_t{0}, size_t{60}, buffer - prefix.size() - 2,
                                buffer - prefix.size() - 1, buffer - prefix.size(), 2 * buffer}) {
        const std::string text(length, 'm');
        exit_status = 0;
        testing::internal::CaptureStderr();
        report("%s\n", text.c_str());
        EXPECT_EQ(testing::internal::GetCapturedStderr(), prefix + text + "\n")
            << "a message of " << length << " bytes";
        EXPECT_EQ(exit_status, 1);
    }
    exit_status = 0;
}

} // namespace
