// Prints the rules of the text that the documents restate, as the program has them, one a line
// with tab-separated fields, for the tests that hold the documents to them:
//   line_limit	MAX_LINE_LENGTH
//   directive	KEYWORD	blank|reject	REPORT (a rejected one's report, before the input's name)
#include "transforms/text_format.h"

#include <cstdio>

namespace {

const char *action_name(directive_action action)
{
    switch (action) {
    case directive_action::blank:
        return "blank";
    case directive_action::reject:
        return "reject";
    }
    return "unknown";
}

} // namespace

int main()
{
    (void)printf("line_limit\t%zu\n", MAX_LINE_LENGTH);
    for (const directive &each : DIRECTIVES) {
        (void)printf("directive\t%.*s\t%s\t%s\n", static_cast<int>(each.keyword.size()),
                     each.keyword.data(), action_name(each.action),
                     each.report != nullptr ? each.report : "");
    }
    return fflush(stdout) == 0 ? 0 : 1;
}
