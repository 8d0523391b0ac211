// Language files: any bytes as the only "lang" file, then texts looked up in it.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "config/language.h"
#include "tests/support/data_folder.h"
#include "tests/support/headless.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static DataFolder folder(DataFolder::EMPTY);
    headless::reset();
    folder.write("language/lang.fz", std::string(reinterpret_cast<const char *>(data), size));
    CONFIG_ReadLang(1);
    for (const char *text : {"Save", "Model setup", "", "Ch%d", "Press ENT\nto stop"}) {
        const char *translated = _tr(text);
        if (std::strlen(translated) >= LANG_STRINGS_SIZE) __builtin_trap();
    }
    return 0;
}
