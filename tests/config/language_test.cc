/*
 * Tests the translation of interface texts: reading a language file, looking texts up with _tr and
 * switching translation off for a while. A file starts with the language's name, followed by pairs
 * of lines, an English text after a colon and then its translation. The table is keyed by a 16-bit
 * hash of the English text, so several tests deal with collisions, with its limits and with the
 * shipped German file. CONFIG_ReadLang selects a file by number, and 0 returns to English.
 */
#include "config/language.h"

#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "config/ini.h"
#include "config/tx.h"
#include "core/misc.h"
#include "tests/support/data_folder.h"
#include "tests/support/headless.h"

namespace {

class LanguageTest : public HeadlessTest {
  protected:
    DataFolder folder{DataFolder::EMPTY};
    // As long as lang.de is the folder's only language file, it is number 1.
    void load(const std::string &text) {
        folder.write("language/lang.de", text);
        CONFIG_ReadLang(1);
    }
};

// The expected values are 32-bit FNV-1 hashes folded by XOR of their halves: the letter a hashes
// to 0x050C5D7E, and 0x050C ^ 0x5D7E is 0x5872.
TEST_F(LanguageTest, Hash) {
    const struct {
        const char *text;
        uint16_t hash;
    } cases[] = {
        {"", 0x1CD9},
        {"a", 0x5872},
        {"Save", 0x3F5B},
        {"Model setup", 0x2EF8},
        {"\xC3\xA4\xC3\xB6\xC3\xBC", 0x6533},  // bytes, not characters
    };
    for (auto c : cases) EXPECT_EQ(fnv_16_str(c.text), c.hash) << c.text;
}

// The text ends at its first real line end, and the written escapes for newline and tab become the
// characters. Other backslashes stay, so two backslashes and an n give one backslash and a
// newline.
TEST_F(LanguageTest, FixCrlf) {
    const struct {
        const char *in, *out;
    } cases[] = {
        {"plain", "plain"},
        {"line\r\n", "line"},
        {"a\nb", "a"},
        {"a\\nb\\tc", "a\nb\tc"},
        {"back\\slash\\", "back\\slash\\"},
        {"\\\\n", "\\\n"},
        {"", ""},
    };
    for (auto c : cases) {
        // A writable copy, because fix_crlf changes the text in place; its result is the new
        // length.
        char buffer[64];
        strlcpy(buffer, c.in, sizeof buffer);
        EXPECT_EQ(fix_crlf(buffer), static_cast<int>(std::string(c.out).size())) << c.in;
        EXPECT_STREQ(buffer, c.out);
    }
}

TEST_F(LanguageTest, TranslatesTheTextsOfTheFile) {
    const char *untranslated = "Not in the file";
    // Compares pointers, not characters: a text without a translation comes back as the very
    // pointer passed in.
    EXPECT_EQ(_tr(untranslated), untranslated);
    load(
        "\xEF\xBB\xBF"
        "Deutsch\r\n"
        ":Save\r\n"
        "Speichern\r\n"
        "this line is ignored\n"
        ":Press ENT\\nto stop\n"
        "ENT dr\xC3\xBC"
        "cken\\nzum Anhalten\n"
        ":Save\n"
        "Sichern\n"  // the first entry of a text wins
        ":Empty\n"
        "\n"  // an empty translation keeps the English text
        ":Last\n");
    EXPECT_EQ(Transmitter.language, 1);
    EXPECT_STREQ(_tr("Save"), "Speichern");
    EXPECT_STREQ(_tr("Press ENT\nto stop"),
                 "ENT dr\xC3\xBC"
                 "cken\nzum Anhalten");
    EXPECT_STREQ(_tr("Empty"), "Empty");
    EXPECT_STREQ(_tr("Last"), "Last");  // a ":" line at the end has no translation
    // The first line names the language and is not an entry.
    EXPECT_STREQ(_tr("Deutsch"), "Deutsch");
    EXPECT_EQ(_tr(untranslated), untranslated);

    CONFIG_ReadLang(0);
    EXPECT_EQ(Transmitter.language, 0);
    EXPECT_STREQ(_tr("Save"), "Save");
}

// Only the hash identifies an entry, so the one that comes first in the file answers for both
// texts.
TEST_F(LanguageTest, TextsWithTheSameHashShareOneTranslation) {
    ASSERT_EQ(fnv_16_str("Text 215"), fnv_16_str("Text 260"));
    load("x\n:Text 260\nsecond\n:Text 215\nfirst\n");
    EXPECT_STREQ(_tr("Text 215"), "second");
}

TEST_F(LanguageTest, SwitchingOffNests) {
    load(":Save\nSpeichern\n");
    CONFIG_EnableLanguage(0);
    EXPECT_STREQ(_tr("Save"), "Save");
    CONFIG_EnableLanguage(0);
    // Two offs need two ons; this first one only undoes the inner off.
    CONFIG_EnableLanguage(1);
    EXPECT_STREQ(_tr("Save"), "Save");  // the outer off still holds
    CONFIG_EnableLanguage(1);
    EXPECT_STREQ(_tr("Save"), "Speichern");
    CONFIG_EnableLanguage(1);  // an on without an off changes nothing
    // One off must still work after the surplus on, so the count of offs cannot have gone below
    // zero.
    CONFIG_EnableLanguage(0);
    EXPECT_STREQ(_tr("Save"), "Save");
    CONFIG_EnableLanguage(1);
}

// Handlers of files see the English names, so that what they compare and store is untranslated.
TEST_F(LanguageTest, FilesAreReadWithTranslationOff) {
    load(":Throttle\nGas\n");
    folder.write("test.ini", "[a]\nkey=value\n");
    std::string seen;
    // It captures nothing, so that it converts to the plain function pointer the parser takes, and
    // the result goes out through user.
    auto handler = [](void *user, const char *, const char *, const char *) {
        *static_cast<std::string *>(user) = _tr("Throttle");
        return 1;
    };
    CONFIG_IniParse("test.ini", handler, &seen);
    EXPECT_EQ(seen, "Throttle");
    EXPECT_STREQ(_tr("Throttle"), "Gas");
}

TEST_F(LanguageTest, LanguagesAreTheLangFilesOfTheFolder) {
    folder.write("language/lang.de", "Deutsch\n:Save\nSpeichern\n");
    folder.write("language/LANG.FR",
                 "Fran\xC3\xA7"
                 "ais\n:Save\nEnregistrer\n");
    folder.write("language/readme", ":Save\nnot a language\n");
    // A set, because which of the two files is number 1 depends on the directory order.
    std::set<std::string> found;
    for (unsigned n : {1u, 2u}) {
        CONFIG_ReadLang(n);
        EXPECT_EQ(Transmitter.language, n);
        found.insert(_tr("Save"));
    }
    EXPECT_EQ(found, (std::set<std::string>{"Speichern", "Enregistrer"}));
    // Numbers beyond the two files fall back to English, including one too large for a byte.
    for (unsigned n : {3u, 300u}) {
        CONFIG_ReadLang(n);
        EXPECT_EQ(Transmitter.language, 0) << n;
        EXPECT_STREQ(_tr("Save"), "Save");
    }
    // Even number 1 falls back when the folder itself is gone.
    folder.remove("language");
    CONFIG_ReadLang(1);
    EXPECT_EQ(Transmitter.language, 0);
}

TEST_F(LanguageTest, FullTableKeepsWhatFits) {
    std::string file = "many\n";
    for (int i = 0; i < 500; i++)
        file += ":Text " + std::to_string(i) + "\nT" + std::to_string(i) + "\n";
    load(file);
    EXPECT_STREQ(_tr("Text 0"), "T0");
    // The limit met here is the number of entries, 429: their short translations with terminators
    // take only 2035 bytes.
    EXPECT_STREQ(_tr("Text 428"), "T428");
    EXPECT_STREQ(_tr("Text 429"), "Text 429");

    // 40 translations of 199 bytes and their terminators fill 8000 bytes; the 41st no longer
    // fits. Lines longer than 299 bytes are read in pieces.
    file = "long\n";
    for (int i = 0; i < 45; i++)
        file += ":Long " + std::to_string(i) + "\n" + std::string(199, 'x') + "\n";
    load(file);
    EXPECT_EQ(std::string(_tr("Long 39")).size(), 199u);
    EXPECT_STREQ(_tr("Long 40"), "Long 40");
    // The trailing z falls into the next piece, which does not start with a colon and is ignored.
    load(":Piece\n" + std::string(299, 'y') + "z\n");
    EXPECT_EQ(std::string(_tr("Piece")), std::string(299, 'y'));
}

TEST_F(LanguageTest, ShippedGermanTranslation) {
    DataFolder shipped;
    unsigned german = 0;
    // The German file is searched for by a known translation, since its number depends on the
    // directory order.
    for (unsigned n = 1; n < 10 && !german; n++) {
        CONFIG_ReadLang(n);
        if (std::string(_tr("Save")) == "Speichern") german = n;
    }
    ASSERT_NE(german, 0u);
    EXPECT_EQ(Transmitter.language, german);
    EXPECT_STREQ(_tr("Model setup"), "Modell-Einstellungen");
    EXPECT_STREQ(_tr("Ch%d"), "Ka%d");

    // Two English texts of one hash would show the first one's translation for both.
    std::ifstream in("language/lang.de");
    std::map<uint16_t, std::string> texts;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] != ':') continue;
        // fix_crlf needs a writable, terminated text. The escapes must be converted before
        // hashing, because _tr is given the real characters.
        std::vector<char> text(line.begin() + 1, line.end());
        text.push_back('\0');
        fix_crlf(text.data());
        // emplace keeps the first text stored under a hash. The same text may appear twice, but a
        // different text with that hash fails the check.
        auto [it, fresh] = texts.emplace(fnv_16_str(text.data()), text.data());
        EXPECT_TRUE(fresh || it->second == text.data()) << it->second << " / " << text.data();
        // Skips the translation, so that one starting with a colon is not taken for an English
        // text.
        std::getline(in, line);
    }
    // Guards against a file that did not open or was nearly empty, for which the loop would pass
    // without checking much.
    EXPECT_GT(texts.size(), 100u);
}

}  // namespace
