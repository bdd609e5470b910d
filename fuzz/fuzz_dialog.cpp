// Feeds arbitrary bytes to the dialog description reader. An unknown keyword
// is refused with its reason (Dialog::Load makes that fatal); every line read
// has a known keyword, and no text is longer than the line it came from.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "DIALOG.HPP"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<DialogLine> lines;
    std::string error;
    const bool ok = ParseDialogDescription(reinterpret_cast<const char*>(data), size, &lines, &error);
    if (!ok && error.rfind("Unknown keyword: ", 0) != 0) std::abort();
    for (const DialogLine& l : lines) {
        bool known = false;
        for (const char* k : {"POSN", "WINDOW", "BUTTON1", "BUTTON2", "LABEL1", "LABEL2", "TEXTBOX1", "TEXTBOX2"})
            known = known || l.keyword == k;
        if (!known) std::abort();
        if (l.text.size() > DIALOG_LINE_MAX || l.numbers.size() > DIALOG_LINE_MAX) std::abort();
    }
    return 0;
}
