// What the tests of the scan and of the strip pass share: the stages they hold the passes to,
// sample lines of every kind the rules care about, random text made of them, and the room a
// pass may read past its input.
#pragma once

#include "pipeline/kernel.h"
#include "tests/model.h"

#include <optional>
#include <random>
#include <string>
#include <vector>

/// The stages a test runs: comment stripping (the strip pass) or not (the scan), and the
/// directive rules.
struct stage_rules {
    bool strip_comments;
    bool blank_file_directives;
    bool screen_directives;

    directive_rules directives() const
    {
        return {blank_file_directives, screen_directives};
    }

    model::options options() const
    {
        return {std::nullopt, strip_comments, screen_directives, blank_file_directives};
    }
};

/// Every set of directive rules, with comment stripping on or off.
std::vector<stage_rules> all_rules(bool strip_comments);

/// The kernel and the rules, for failure messages.
std::string describe(const kernel &passes, const stage_rules &rules);

/// What the stages make of the line, in the line form these rules select, and what they report.
model::outcome staged(const std::string &line, const stage_rules &rules);

/// Lines of every kind that the rules care about, and lengths around the block size and the
/// line limit.
const std::vector<std::string> &sample_lines();

/// Lines drawn from the sample lines, with plain ones between them.
std::string random_text(std::mt19937 &random, size_t lines);

/// Splits whole lines, each with its newline.
std::vector<std::string> split_lines(const std::string &bytes);

/// The text with the room a pass may read past it, which holds lines of every kind, so that a
/// pass which reads them as input goes wrong.
std::string with_room(const std::string &text);
