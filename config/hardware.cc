// "hardware.ini": the fitted radio modules and the identity of the transmitter. Read only.
#include <strings.h>

#include <cstdint>
#include <cstring>

#include "config/ini.h"
#include "config/tx.h"
#include "core/target.h"

namespace {
// Also the suffixes of the module keys ("enable-cc2500").
constexpr const char *MODULE_NAMES[TX_MODULE_LAST] = {
    "CYRF6936", "A7105", "CC2500", "NRF24l01", "MultiMod",
};

// Returns 0 to 15, or -1 for anything else, which lets parse_hex refuse trailing junk.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Whole text as a hexadecimal number of at most `max`, "0x" allowed.
bool parse_hex(const char *text, uint32_t max, uint32_t *out) {
    // After the prefix at least one digit must remain, so "0x" alone is refused.
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text += 2;
    if (!*text) return false;
    uint64_t value = 0;
    for (; *text; text++) {
        int digit = hex_digit(*text);
        if (digit < 0) return false;
        value = value * 16 + static_cast<unsigned>(digit);
        // Checked after each digit, so the 64-bit value stays below 16 * (max + 1) and cannot
        // overflow however long the text is. With max 0xFF, "1FF" fails at its third digit. `out`
        // is written only on success, so a bad value leaves the old setting.
        if (value > max) return false;
    }
    *out = static_cast<uint32_t>(value);
    return true;
}

// Whole text as a decimal number; only whether it is zero matters here.
bool parse_flag(const char *text, bool *nonzero) {
    if (*text == '-' || *text == '+') text++;
    if (!*text) return false;
    *nonzero = false;
    // Looks at digits without building a number, so no length can overflow: "-00" is zero and
    // "0010" is not.
    for (; *text; text++) {
        if (*text < '0' || *text > '9') return false;
        if (*text != '0') *nonzero = true;
    }
    return true;
}

// Module of a key "<prefix><one separator><module name>", -1 if it is not such a key.
int module_of(const char *key, const char *prefix) {
    size_t n = std::strlen(prefix);
    if (strncasecmp(key, prefix, n) != 0 || !key[n]) return -1;
    // Skips one separator of any kind: "enable-cc2500" looks up "cc2500" and gives 2. With nothing
    // after the separator the lookup fails with -1.
    return get_module_index(key + n + 1);
}

// Returns 0 so that handlers can pass it on directly. The report marks the line as already
// explained, which keeps the parser from adding its generic message.
int bad_value(const char *key, const char *value, const char *wanted) {
    CONFIG_Report("\"%s\": \"%s\" is not %s: the line is ignored", key, value, wanted);
    return 0;
}

int hardware_handler(void *, const char *section, const char *key, const char *value) {
    TxSettings &tx = Transmitter;
    if (!*section) {
        if (strcasecmp(key, "txid") == 0) {
            if (parse_hex(value, 0xFFFFFFFF, &tx.txid)) return 1;
            return bad_value(key, value, "a hexadecimal number of at most 8 digits");
        }
        CONFIG_Report("unknown key \"%s\" at the top is ignored", key);
        // 1 keeps an unknown top-level key from counting as an error, unlike an unknown section
        // below.
        return 1;
    }
    if (strcasecmp(section, "modules") != 0) {
        CONFIG_Report("unknown section [%s]: the line is ignored", section);
        return 0;
    }

    bool nonzero;
    if (strcasecmp(key, "force") == 0) {
        if (!parse_flag(value, &nonzero)) return bad_value(key, value, "a whole number");
        if (nonzero) tx.extra_hardware |= EXTRA_HARDWARE_FORCE;
        return 1;
    }
    const char *const prefixes[] = {"enable", "has_pa", "config"};
    for (const char *prefix : prefixes) {
        size_t n = std::strlen(prefix);
        // Catches a known prefix with an unknown module name before the branches below, so the
        // message can list the valid names.
        if (strncasecmp(key, prefix, n) == 0 && key[n] && module_of(key, prefix) < 0) {
            CONFIG_Report(
                "\"%s\" names no radio module (CYRF6936, A7105, CC2500, NRF24L01, "
                "MultiMod): the line is ignored",
                key);
            return 0;
        }
    }
    int module = module_of(key, "enable");
    if (module >= 0) {
        if (MCU_SetPin(&tx.module_enable[module], value)) return 1;
        return bad_value(key, value, "a pin such as B12, S1 or None");
    }
    module = module_of(key, "has_pa");
    if (module >= 0) {
        if (!parse_flag(value, &nonzero)) return bad_value(key, value, "a whole number");
        // One bit per module index: CC2500 has index 2, hence 0x04. The other modules keep their
        // bits.
        uint8_t bit = static_cast<uint8_t>(1 << module);
        tx.module_poweramp = nonzero ? (tx.module_poweramp | bit) : (tx.module_poweramp & ~bit);
        return 1;
    }
    module = module_of(key, "config");
    if (module >= 0) {
        uint32_t config;
        if (!parse_hex(value, 0xFF, &config)) {
            return bad_value(key, value, "a hexadecimal number 0..FF");
        }
        tx.module_config[module] = static_cast<uint8_t>(config);
        return 1;
    }
    // Nothing has been reported on this path, so the parser names the unknown key itself.
    return 0;
}
}  // namespace

// Ignores case, so "NRF24L01" finds the entry spelled "NRF24l01". The result indexes the
// per-module arrays of Transmitter and must be checked for -1 first.
int get_module_index(const char *name) {
    for (int i = 0; i < TX_MODULE_LAST; i++) {
        if (strcasecmp(name, MODULE_NAMES[i]) == 0) return i;
    }
    return -1;
}

void CONFIG_LoadHardware() { CONFIG_ReadHardwareFile("hardware.ini"); }

// Returns 0 when every line was accepted, -1 when the file cannot be opened, otherwise the
// parser's count at the first bad line. Nothing is reset beforehand, so settings the file does not
// mention keep their values.
int CONFIG_ReadHardwareFile(const char *path) {
    return CONFIG_IniParse(path, hardware_handler, nullptr);
}
