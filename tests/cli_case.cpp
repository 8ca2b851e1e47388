/*
 * Turns each table case into files, arguments and expected texts that share one new directory,
 * runs the program there and compares what comes back.
 */
#include "cli_case.h"

#include "run_program.h"

namespace {

std::string with_directory(std::string text, const std::string &directory)
{
    for (size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at)) {
        text.replace(at, 1, directory);
        // Continues past the inserted path, since an "@" within it would otherwise be replaced
        // again without end.
        at += directory.size();
    }
    return text;
}

} // namespace

std::string directory_with(const std::map<std::string, std::string> &files)
{
    std::string directory = make_test_directory();
    for (const auto &[name, contents] : files) {
        // `+=` binds last and appends to the temporary, so `directory` itself stays unchanged.
        write_file(directory + "/" += name, contents);
    }
    return directory;
}

TEST_P(cli, case)
{
    const cli_case &c = GetParam();
    const std::string directory = directory_with(c.files);
    std::vector<std::string> arguments;
    for (const std::string &argument : c.arguments) {
        arguments.push_back(with_directory(argument, directory));
    }
    run_options options;
    // Passed as it stands: "@" is not replaced in standard input or file contents.
    options.input = c.input;
    options.directory = directory;
    const run_result result = run_cfgfilter(arguments, options);
    EXPECT_EQ(escaped(result.out), escaped(with_directory(c.out, directory)));
    EXPECT_EQ(escaped(result.err), escaped(with_directory(c.err, directory)));
    EXPECT_EQ(result.exit_code(), c.status);
}
