# Holds one document to the rules of the text as the program has them. The first input is what
# tests/print_text_format prints; the second is the document, read whole. Each thing that does not
# follow from those rules is printed as "FAIL: NAME:LINE: what", the line being the one to change.
#
# Variables: name (the document as the message names it), markup (markdown, roff or plain: how
# the document marks a directive keyword) and checks (any of "keywords", "diagnostics" and
# "limit", separated by spaces).
#
# keywords: a list of directive keywords is a run of keywords joined by ",", "or", "and" or "/",
# followed by "directive" or "directives": `delete` or `adjust` directive (markdown); .Ic lines
# joined by lines of connecting words (roff); "open a delete or adjust directive" (plain). Each
# list must name every keyword of one action and nothing else. A keyword marked as one outside
# such a list, or in plain text the word "directive" outside one, is refused too, so that no
# list escapes the check by its wording; an example quotes its line whole instead.
# diagnostics: the list of diagnostics holds the report of each rejected directive, and no other
# directive report: lines "cfgfilter: REPORT NAME line: N" (markdown), or items
# .It Li "cfgfilter: REPORT" Ar name Li "line:" Ar N (roff).
# limit: each number in one of the phrases below is the line limit, or one more where the phrase
# says so; any other number of bytes or chars that is the limit, or one more, is refused, so
# that a statement of the limit cannot escape the check by its wording either.

BEGIN {
    FS = "\t"
    space = "[ \n]+"
    limit_phrases = 0
    add_limit_phrase("at most # bytes", 0)
    add_limit_phrase("longer than # chars", 0)
    add_limit_phrase("more than # bytes", 0)
    add_limit_phrase("#-byte limit", 0)
    add_limit_phrase("limit of # bytes", 0)
    add_limit_phrase("line of # bytes", 0)
    add_limit_phrase("`MAX_LINE_LENGTH`, # bytes", 0)
    # Standard input named again reads on past the over-long line's first bytes.
    add_limit_phrase("first # bytes", 1)
}

FNR == NR {
    if ($1 == "line_limit") {
        limit = $2 + 0
    } else if ($1 == "directive") {
        keywords++
        keyword[keywords] = $2
        action_of[$2] = $3
        if ($3 == "reject") {
            reports++
            report[reports] = $4
        }
    }
    next
}

{ text = text $0 "\n" }

END {
    if (index(" " checks " ", " keywords ")) {
        check_keyword_lists()
    }
    if (index(" " checks " ", " diagnostics ")) {
        check_diagnostics()
    }
    if (index(" " checks " ", " limit ")) {
        check_limit()
    }
    exit failures > 0
}

function line_of(position,    before) {
    before = substr(text, 1, position - 1)
    return gsub(/\n/, "", before) + 1
}

function problem_at_line(line, message) {
    printf "FAIL: %s:%d: %s\n", name, line, message
    failures++
}

function problem(position, message) {
    problem_at_line(line_of(position), message)
}

function keywords_of(action,    i, all) {
    all = ""
    for (i = 1; i <= keywords; i++) {
        if (action_of[keyword[i]] == action) {
            all = all (all == "" ? "" : ", ") keyword[i]
        }
    }
    return all
}

# --- keyword lists

function check_keyword_lists(    list_pattern, token, joint, word, rest, offset, found, start, i) {
    if (markup == "markdown") {
        token = "`[^`\n]+`"
        joint = "(," space "((or|and)" space ")?(an?" space ")?|" \
            space "(or|and)" space "(an?" space ")?|/)"
        list_pattern = token "(" joint token ")*" space "directives?[^a-zA-Z]"
    } else if (markup == "roff") {
        joint = "(\n(an?|or|and|or an?|and an?))?"
        list_pattern = "(\n\\.Ic [^ \n]+( [,;:.])?" joint ")+\ndirectives?[^a-zA-Z]"
    } else {
        word = "[^ \n'\"\\[\\],]+"
        joint = "(,? (or|and)( an?)? |, (an? )?)"
        list_pattern = "opens? an? " word "(" joint word ")*" " directives?[^a-zA-Z]"
    }
    rest = text
    offset = 0
    lists = 0
    while (match(rest, list_pattern)) {
        start = offset + RSTART
        found = substr(rest, RSTART, RLENGTH)
        lists++
        list_start[lists] = start
        list_end[lists] = start + RLENGTH
        check_list(markup == "roff" ? start + 1 : start, found)
        # The byte after "directive" is kept: it may begin the next list.
        offset += RSTART + RLENGTH - 2
        rest = substr(rest, RSTART + RLENGTH - 1)
    }
    if (markup == "markdown") {
        for (i = 1; i <= keywords; i++) {
            refuse_outside_lists("`" keyword[i] "`", "", 0,
                "`" keyword[i] "` is named outside a list of directives (\"`a` or `b` directive\")")
        }
    } else if (markup == "roff") {
        for (i = 1; i <= keywords; i++) {
            refuse_outside_lists("\n.Ic " keyword[i], "[ \n]", 1,
                ".Ic " keyword[i] " is named outside a list of directives " \
                "(.Ic lines, then \"directive\")")
        }
    } else {
        refuse_outside_lists("directive", "", 0,
            "\"directive\" outside a list of directives (\"open a KEYWORD or KEYWORD directive\")")
    }
}

# The words of one list, into listed[1..n]; returns n.
function words_of(found,    parts, count, n, i, f) {
    n = 0
    if (markup == "markdown") {
        count = split(found, parts, "`")
        for (i = 2; i < count; i += 2) {
            listed[++n] = parts[i]
        }
    } else if (markup == "roff") {
        count = split(found, parts, "\n")
        for (i = 1; i <= count; i++) {
            if (parts[i] ~ /^\.Ic /) {
                split(parts[i], f, " ")
                listed[++n] = f[2]
            }
        }
    } else {
        sub(/^opens? an? /, "", found)
        sub(/ directives?[^a-zA-Z]$/, "", found)
        gsub(/,? (or|and)( an?)? |, (an? )?/, "\t", found)
        n = split(found, listed, "\t")
    }
    return n
}

function check_list(position, found,    n, i, w, action, named, unknown, missing, in_list) {
    n = words_of(found)
    action = ""
    named = ""
    unknown = ""
    for (i = 1; i <= n; i++) {
        w = listed[i]
        in_list[w] = 1
        named = named (named == "" ? "" : ", ") w
        if (!(w in action_of)) {
            unknown = unknown (unknown == "" ? "" : ", ") w
        } else if (action == "") {
            action = action_of[w]
        } else if (action_of[w] != action) {
            problem(position, "names directives to " action " and to " action_of[w] \
                " in one list: " named)
            return
        }
    }
    if (unknown != "") {
        problem(position, "names " unknown " as a directive; the program has none of that name")
    }
    if (action == "") {
        return
    }
    missing = ""
    for (i = 1; i <= keywords; i++) {
        if (action_of[keyword[i]] == action && !(keyword[i] in in_list)) {
            missing = missing (missing == "" ? "" : ", ") keyword[i]
        }
    }
    if (missing != "") {
        problem(position, "names the directives to " action " as " named "; the program's are " \
            keywords_of(action) ": add " missing)
    }
}

function inside_list(position,    i) {
    for (i = 1; i <= lists; i++) {
        if (position >= list_start[i] && position < list_end[i]) {
            return 1
        }
    }
    return 0
}

# Refuses each occurrence of needle, followed by a byte that matches after (any when empty),
# that no list holds; the line named is that of the needle's byte at skip.
function refuse_outside_lists(needle, after, skip, message,    rest, offset, at, position) {
    rest = text
    offset = 0
    while ((at = index(rest, needle)) > 0) {
        position = offset + at
        if ((after == "" || substr(text, position + length(needle), 1) ~ after) &&
            !inside_list(position)) {
            problem(position + skip, message)
        }
        offset += at
        rest = substr(rest, at + 1)
    }
}

# --- diagnostics

function check_diagnostics(    lines, count, i, j, expected, wanted, seen, last_item, last_report,
                              trimmed) {
    count = split(text, lines, "\n")
    for (i = 1; i <= count; i++) {
        if (markup == "markdown" ? lines[i] ~ /^cfgfilter: .*NAME line: N$/ \
                                 : lines[i] ~ /^\.It Li "cfgfilter: /) {
            last_item = i
            if (lines[i] ~ /directive/) {
                last_report = i
                seen[lines[i]] = i
            }
        }
    }
    if (last_item == 0) {
        problem_at_line(1, "holds no list of diagnostics")
        return
    }
    for (j = 1; j <= reports; j++) {
        if (markup == "markdown") {
            expected = "cfgfilter: " report[j] "NAME line: N"
        } else {
            trimmed = report[j]
            sub(/ +$/, "", trimmed)
            expected = ".It Li \"cfgfilter: " trimmed "\" Ar name Li \"line:\" Ar N"
        }
        wanted[expected] = 1
        if (!(expected in seen)) {
            problem_at_line(last_report > 0 ? last_report : last_item,
                "lacks the diagnostic of a rejected directive: add after this line: " expected)
        }
    }
    for (i = 1; i <= count; i++) {
        if ((lines[i] in seen) && seen[lines[i]] == i && !(lines[i] in wanted)) {
            problem_at_line(i, "is not a diagnostic of the program: " lines[i])
        }
    }
}

# --- the line limit

function add_limit_phrase(phrase, plus) {
    limit_phrase[limit_phrases + 1] = phrase
    gsub(/ /, space, phrase)
    sub(/#/, "[0-9]+", phrase)
    limit_phrases++
    limit_pattern[limit_phrases] = phrase
    limit_plus[limit_phrases] = plus
}

function known_phrases(    i, all, phrase) {
    all = ""
    for (i = 1; i <= limit_phrases; i++) {
        phrase = limit_phrase[i]
        sub(/#/, limit_plus[i] ? "N+1" : "N", phrase)
        all = all (all == "" ? "" : ", ") "\"" phrase "\""
    }
    return all
}

function check_limit(    i, rest, offset, at, span, found, value, expected, position, recognised) {
    for (i = 1; i <= limit_phrases; i++) {
        rest = text
        offset = 0
        while (match(rest, limit_pattern[i])) {
            at = RSTART
            span = RLENGTH
            found = substr(rest, at, span)
            match(found, /[0-9]+/)
            position = offset + at + RSTART - 1
            value = substr(found, RSTART, RLENGTH) + 0
            recognised[position] = 1
            expected = limit + limit_plus[i]
            if (value != expected) {
                problem(position, "says " value " where " (limit_plus[i] ? "one byte past " : "") \
                    "the line limit belongs: " expected)
            }
            offset += at + span - 1
            rest = substr(rest, at + span)
        }
    }
    rest = text
    offset = 0
    while (match(rest, /[0-9]+([ \n]+bytes?|-bytes?|[ \n]+chars?)/)) {
        at = RSTART
        span = RLENGTH
        position = offset + at
        found = substr(rest, at, span)
        value = substr(found, 1, match(found, /[^0-9]/) - 1) + 0
        if ((value == limit || value == limit + 1) && !(position in recognised)) {
            gsub(/\n/, " ", found)
            problem(position, "states the line limit in words this test does not know (\"" found \
                "\"): say it as one of " known_phrases())
        }
        offset += at + span - 1
        rest = substr(rest, at + span)
    }
}
