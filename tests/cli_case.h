// The end-to-end cases that the tables of several units share: the built program run with
// arguments on files made in a fresh working directory and on a standard input, its standard
// output, standard error and exit status each checked byte for byte. The test is written once
// here; the tests of each unit instantiate it with a table of their own.
#pragma once

#include "case_table.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

/// A run of the program and all it must write and end with. "@" in an argument or an expected
/// text stands for the test's absolute working directory.
struct cli_case : named_case {
    std::vector<std::string> arguments;
    std::map<std::string, std::string> files; // created in the working directory
    std::string input;                        // standard input
    std::string out;
    std::string err;
    int status;
};

/// Runs a case in a fresh working directory: instantiated by each unit with its table.
class cli : public testing::TestWithParam<cli_case> {};

/// A fresh working directory holding the files.
std::string directory_with(const std::map<std::string, std::string> &files);
