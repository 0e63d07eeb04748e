#include "launcher/CommandLine.h"

namespace TavloNative {
namespace CommandLine {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

} // namespace

std::vector<std::string> split(const std::string &line)
{
    std::vector<std::string> words;
    std::size_t i = 0, n = line.size();
    while (i < n && isBlank(line[i]))
        ++i;
    if (i == n)
        return words;

    // The program: a path, so no escapes.
    std::string program;
    if (line[i] == '"') {
        ++i;
        while (i < n && line[i] != '"')
            program += line[i++];
        if (i < n)
            ++i;
    }
    else {
        while (i < n && !isBlank(line[i]))
            program += line[i++];
    }
    words.push_back(program);

    for (;;) {
        while (i < n && isBlank(line[i]))
            ++i;
        if (i == n)
            break;
        std::string word;
        bool quoted = false;
        while (i < n) {
            char c = line[i];
            if (c == '\\') {
                std::size_t count = 0;
                while (i < n && line[i] == '\\') {
                    ++count;
                    ++i;
                }
                if (i < n && line[i] == '"') {
                    word.append(count / 2, '\\');
                    if (count % 2 == 1) {
                        word += '"';
                        ++i;
                    }
                }
                else {
                    word.append(count, '\\');
                }
            }
            else if (c == '"') {
                if (quoted && i + 1 < n && line[i + 1] == '"') {
                    word += '"';
                    i += 2;
                }
                else {
                    quoted = !quoted;
                    ++i;
                }
            }
            else if (isBlank(c) && !quoted) {
                break;
            }
            else {
                word += c;
                ++i;
            }
        }
        words.push_back(word);
    }
    return words;
}

} // namespace CommandLine
} // namespace TavloNative
