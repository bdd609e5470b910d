// Fatal errors caught in a child process: the message, the line and the
// source file that the report names, and the source text at that line.
#pragma once

#include <functional>
#include <string>

namespace vrhtest {

struct FatalReport {
    int exitCode = -1;    // -1: the child did not exit (killed, or it crashed)
    std::string err;      // all it wrote to the standard error stream
    std::string message;  // the report's message, "" when there was no report
    int line = 0;
    std::string file;     // as the report names it, for example "src/KORVE/RESMGR.CPP"
};

// Runs f in a forked child and reads its fatal report; f returning is exit
// code 99.
FatalReport CatchFatal(const std::function<void()>& f);

// Lines first to first + count - 1 of a source file of the tree (named as a
// fatal report names it), joined; "" when there is no such file.
std::string SourceLines(const std::string& file, int first, int count);

// Whether the report's line raised it: the source there (or on the next two
// lines, for a call that spans lines) holds the message's text up to its
// first printf directive, or names a message text through __LINE__.
bool RaisedAtItsLine(const FatalReport& r, const std::string& formatStart);

}  // namespace vrhtest
