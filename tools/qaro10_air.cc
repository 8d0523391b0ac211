// qaro10-air: runs the firmware headless on the virtual clock with one model and prints what
// its radio chip sent: every packet with its air time, chip, RF channel and bytes, the chip
// set-up as named register writes, and a summary (packet period, hops, bind time, telemetry).
//
//   qaro10-air (--protocol NAME | --model FILE) [--duration MS] [--channel N=PERCENT]...
//              [--bind] [--json]
//
// The desktop clock runs a protocol's microsecond delays as milliseconds; so does the virtual
// clock, and one of its milliseconds is reported as one microsecond of air time. Works through
// the protocol framework alone, so every protocol module of the build is covered.
#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "config/ini.h"
#include "config/model.h"
#include "config/model_file.h"
#include "config/tx.h"
#include "core/clock.h"
#include "core/mixer.h"
#include "core/target.h"
#include "core/telemetry.h"
#include "protocol/protocol.h"
#include "tests/support/outputs.h"
#include "tests/support/radio_bus.h"
#include "tests/support/target.h"

namespace {
using Bytes = std::vector<uint8_t>;

// ---- Register names of the four chips, from their datasheets --------------------------------

struct RegName {
    // Register address as it appears in the bus record; in the strobe and command tables it is the
    // command byte itself.
    uint8_t reg;
    const char *name;
};

// An address without a row here is still reported, by number: 0x2A prints as REG_2A.
constexpr RegName CYRF6936_REGS[] = {
    {0x00, "CHANNEL"},       {0x01, "TX_LENGTH"},
    {0x02, "TX_CTRL"},       {0x03, "TX_CFG"},
    {0x04, "TX_IRQ_STATUS"}, {0x05, "RX_CTRL"},
    {0x06, "RX_CFG"},        {0x07, "RX_IRQ_STATUS"},
    {0x08, "RX_STATUS"},     {0x09, "RX_COUNT"},
    {0x0A, "RX_LENGTH"},     {0x0B, "PWR_CTRL"},
    {0x0C, "XTAL_CTRL"},     {0x0D, "IO_CFG"},
    {0x0E, "GPIO_CTRL"},     {0x0F, "XACT_CFG"},
    {0x10, "FRAMING_CFG"},   {0x11, "DATA32_THOLD"},
    {0x12, "DATA64_THOLD"},  {0x13, "RSSI"},
    {0x14, "EOP_CTRL"},      {0x15, "CRC_SEED_LSB"},
    {0x16, "CRC_SEED_MSB"},  {0x17, "TX_CRC_LSB"},
    {0x18, "TX_CRC_MSB"},    {0x19, "RX_CRC_LSB"},
    {0x1A, "RX_CRC_MSB"},    {0x1B, "TX_OFFSET_LSB"},
    {0x1C, "TX_OFFSET_MSB"}, {0x1D, "MODE_OVERRIDE"},
    {0x1E, "RX_OVERRIDE"},   {0x1F, "TX_OVERRIDE"},
    {0x20, "TX_BUFFER"},     {0x21, "RX_BUFFER"},
    {0x22, "SOP_CODE"},      {0x23, "DATA_CODE"},
    {0x24, "PREAMBLE"},      {0x25, "MFG_ID"},
    {0x26, "XTAL_CFG"},      {0x27, "CLK_OFFSET"},
    {0x28, "CLK_EN"},        {0x29, "RX_ABORT"},
    {0x32, "AUTO_CAL_TIME"}, {0x35, "AUTO_CAL_OFFSET"},
    {0x39, "ANALOG_CTRL"},
};

constexpr RegName A7105_REGS[] = {
    {0x00, "MODE"},
    {0x01, "MODE_CONTROL"},
    {0x02, "CALC"},
    {0x03, "FIFOI"},
    {0x04, "FIFOII"},
    {0x05, "FIFO_DATA"},
    {0x06, "ID_DATA"},
    {0x07, "OSC_I"},
    {0x08, "OSC_II"},
    {0x09, "OSC_III"},
    {0x0A, "CKO_PIN"},
    {0x0B, "GPIO1_PIN1"},
    {0x0C, "GPIO2_PIN_II"},
    {0x0D, "CLOCK"},
    {0x0E, "DATA_RATE"},
    {0x0F, "PLL_I"},
    {0x10, "PLL_II"},
    {0x11, "PLL_III"},
    {0x12, "PLL_IV"},
    {0x13, "PLL_V"},
    {0x14, "TX_I"},
    {0x15, "TX_II"},
    {0x16, "DELAY_I"},
    {0x17, "DELAY_II"},
    {0x18, "RX"},
    {0x19, "RX_GAIN_I"},
    {0x1A, "RX_GAIN_II"},
    {0x1B, "RX_GAIN_III"},
    {0x1C, "RX_GAIN_IV"},
    {0x1D, "RSSI_THOLD"},
    {0x1E, "ADC"},
    {0x1F, "CODE_I"},
    {0x20, "CODE_II"},
    {0x21, "CODE_III"},
    {0x22, "IF_CALIB_I"},
    {0x23, "IF_CALIB_II"},
    {0x24, "VCO_CURCAL"},
    {0x25, "VCO_SBCAL_I"},
    {0x26, "VCO_SBCAL_II"},
    {0x27, "BATTERY_DET"},
    {0x28, "TX_TEST"},
    {0x29, "RX_DEM_TEST_I"},
    {0x2A, "RX_DEM_TEST_II"},
    {0x2B, "CPC"},
    {0x2C, "CRYSTAL_TEST"},
    {0x2D, "PLL_TEST"},
    {0x2E, "VCO_TEST_I"},
    {0x2F, "VCO_TEST_II"},
    {0x30, "IFAT"},
    {0x31, "RSCALE"},
    {0x32, "FILTER_TEST"},
};
// These codes all have the top bit set, so they cannot be confused with the register addresses
// above, which end at 0x32.
constexpr RegName A7105_STROBES[] = {
    {0x80, "SLEEP"}, {0x90, "IDLE"}, {0xA0, "STANDBY"},   {0xB0, "PLL"},
    {0xC0, "RX"},    {0xD0, "TX"},   {0xE0, "RST_WRPTR"}, {0xF0, "RST_RDPTR"},
};

constexpr RegName CC2500_REGS[] = {
    {0x00, "IOCFG2"},   {0x01, "IOCFG1"},   {0x02, "IOCFG0"},  {0x03, "FIFOTHR"},
    {0x04, "SYNC1"},    {0x05, "SYNC0"},    {0x06, "PKTLEN"},  {0x07, "PKTCTRL1"},
    {0x08, "PKTCTRL0"}, {0x09, "ADDR"},     {0x0A, "CHANNR"},  {0x0B, "FSCTRL1"},
    {0x0C, "FSCTRL0"},  {0x0D, "FREQ2"},    {0x0E, "FREQ1"},   {0x0F, "FREQ0"},
    {0x10, "MDMCFG4"},  {0x11, "MDMCFG3"},  {0x12, "MDMCFG2"}, {0x13, "MDMCFG1"},
    {0x14, "MDMCFG0"},  {0x15, "DEVIATN"},  {0x16, "MCSM2"},   {0x17, "MCSM1"},
    {0x18, "MCSM0"},    {0x19, "FOCCFG"},   {0x1A, "BSCFG"},   {0x1B, "AGCCTRL2"},
    {0x1C, "AGCCTRL1"}, {0x1D, "AGCCTRL0"}, {0x1E, "WOREVT1"}, {0x1F, "WOREVT0"},
    {0x20, "WORCTRL"},  {0x21, "FREND1"},   {0x22, "FREND0"},  {0x23, "FSCAL3"},
    {0x24, "FSCAL2"},   {0x25, "FSCAL1"},   {0x26, "FSCAL0"},  {0x27, "RCCTRL1"},
    {0x28, "RCCTRL0"},  {0x29, "FSTEST"},   {0x2A, "PTEST"},   {0x2B, "AGCTEST"},
    {0x2C, "TEST2"},    {0x2D, "TEST1"},    {0x2E, "TEST0"},   {0x3E, "PATABLE"},
    {0x3F, "FIFO"},
};
// Strobes have a table of their own because the bus record marks them as a separate kind of
// operation. PATABLE and FIFO, just above this range, are written with data and so stand among the
// registers.
constexpr RegName CC2500_STROBES[] = {
    {0x30, "SRES"}, {0x31, "SFSTXON"}, {0x32, "SXOFF"}, {0x33, "SCAL"}, {0x34, "SRX"},
    {0x35, "STX"},  {0x36, "SIDLE"},   {0x38, "SWOR"},  {0x39, "SPWD"}, {0x3A, "SFRX"},
    {0x3B, "SFTX"}, {0x3C, "SWORRST"}, {0x3D, "SNOP"},
};

constexpr RegName NRF24L01_REGS[] = {
    {0x00, "CONFIG"},     {0x01, "EN_AA"},      {0x02, "EN_RXADDR"},  {0x03, "SETUP_AW"},
    {0x04, "SETUP_RETR"}, {0x05, "RF_CH"},      {0x06, "RF_SETUP"},   {0x07, "STATUS"},
    {0x08, "OBSERVE_TX"}, {0x09, "RPD"},        {0x0A, "RX_ADDR_P0"}, {0x0B, "RX_ADDR_P1"},
    {0x0C, "RX_ADDR_P2"}, {0x0D, "RX_ADDR_P3"}, {0x0E, "RX_ADDR_P4"}, {0x0F, "RX_ADDR_P5"},
    {0x10, "TX_ADDR"},    {0x11, "RX_PW_P0"},   {0x12, "RX_PW_P1"},   {0x13, "RX_PW_P2"},
    {0x14, "RX_PW_P3"},   {0x15, "RX_PW_P4"},   {0x16, "RX_PW_P5"},   {0x17, "FIFO_STATUS"},
    {0x1C, "DYNPD"},      {0x1D, "FEATURE"},
};
constexpr RegName NRF24L01_COMMANDS[] = {
    {0x50, "ACTIVATE"},    {0xE1, "FLUSH_TX"}, {0xE2, "FLUSH_RX"},
    {0xE3, "REUSE_TX_PL"}, {0xFF, "NOP"},
};

// Indexed by the chip constants CYRF6936 to NRF24L01, like CHANNEL_REG below and the per-chip
// arrays in collect_packets(). The order must follow those constants, or packets would be printed
// under the wrong chip.
constexpr const char *CHIP_NAMES[] = {"CYRF6936", "A7105", "CC2500", "NRF24L01"};
// The register that holds the RF channel, and the ones that only carry each packet (its length
// and transmit control): their writes are part of the packet line, not of the set-up.
constexpr uint8_t CHANNEL_REG[] = {0x00, 0x0F, 0x0A, 0x05};

// The array is taken by reference so that N comes from the table itself, and a new row needs no
// count changed. An unknown address gives a null pointer, which the callers turn into a numbered
// name.
template <size_t N>
const char *find_reg(const RegName (&names)[N], uint8_t reg) {
    for (const RegName &r : names) {
        if (r.reg == reg) return r.name;
    }
    return nullptr;
}

std::string hex2(unsigned v) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "%02X", v & 0xFF);
    return buffer;
}

std::string reg_name(int chip, uint8_t reg) {
    const char *name = nullptr;
    switch (chip) {
        case CYRF6936: name = find_reg(CYRF6936_REGS, reg); break;
        case A7105: name = find_reg(A7105_REGS, reg); break;
        case CC2500: name = find_reg(CC2500_REGS, reg); break;
        case NRF24L01: name = find_reg(NRF24L01_REGS, reg); break;
    }
    return name ? name : "REG_" + hex2(reg);
}

// The CYRF6936 has no table here, so a strobe recorded for it would be shown as CMD_ and its code.
std::string strobe_name(int chip, uint8_t cmd) {
    const char *name = nullptr;
    if (chip == A7105) name = find_reg(A7105_STROBES, cmd);
    if (chip == CC2500) name = find_reg(CC2500_STROBES, cmd);
    if (chip == NRF24L01) name = find_reg(NRF24L01_COMMANDS, cmd);
    return name ? name : "CMD_" + hex2(cmd);
}

// Asked only once a chip has sent its first packet. Before that these registers are listed in the
// set-up like the others; afterwards they would add a line to almost every packet without saying
// anything new.
bool packet_machinery(int chip, uint8_t reg) {
    if (reg == CHANNEL_REG[chip]) return true;
    if (chip == CYRF6936) return reg == 0x01 || reg == 0x02;  // TX_LENGTH, TX_CTRL
    if (chip == NRF24L01) return reg == 0x07;                 // STATUS: clearing the flags
    return false;
}

// ---- What the run produced ------------------------------------------------------------------

struct Write {
    int chip;
    std::string what;  // "TX_CFG" or "strobe SRES"
    // Kept beside the name because Setup::write() recognises a repeated write by this number.
    uint8_t reg;
    Bytes data;
};

struct Packet {
    // Clock milliseconds since the start of the run, reported as microseconds of air time.
    uint32_t us;
    // A name from CHIP_NAMES, or "PPM" or "USBHID". The output code compares it with "PPM" to
    // choose between pulses and payload.
    std::string chip;
    int channel;  // -1: none (trainer socket, USB)
    Bytes payload;
    std::vector<uint16_t> pulses;  // PPM frames: the pulse widths in microseconds
    // Gathered from all chips together, so a packet can carry changes made to a chip other than
    // its own; write_json() therefore names the chip of each write.
    std::vector<Write> changes;    // register writes since the packet before that change a value
};

struct Options {
    // -1 means that no protocol was named, which main() uses to check that exactly one source was
    // given.
    int protocol = -1;
    std::string model_file;
    long duration_ms = 1000;
    // The index counts from 0 although the command line counts from 1. main() has checked both
    // numbers before they get here.
    std::vector<std::pair<int, int>> channels;  // (index, percent)
    bool bind = false;
    bool json = false;
};

// Returns the exit status 2, so that run() and main() can report an error and leave in one
// statement.
int fail(const std::string &message) {
    std::fprintf(stderr, "qaro10-air: %s\n", message.c_str());
    return 2;
}

// Asked for, on standard output with status 0; with no arguments at all, as the error line.
int usage(FILE *out, int status) {
    std::fprintf(out,
                 "usage: qaro10-air (--protocol NAME | --model FILE) [--duration MS] "
                 "[--channel N=PERCENT]... [--bind] [--json]\n");
    return status;
}

// A whole decimal number, or false.
bool parse_long(const std::string &text, long *out) {
    if (text.empty()) return false;
    char *end;
    // strtol stops at the first character it cannot use, so "12ms" is refused at the 'm' and a
    // text without digits by end not having moved. A number too large for a long comes back as its
    // limit, which the range checks in main() then refuse.
    long v = std::strtol(text.c_str(), &end, 10);
    if (*end || end == text.c_str()) return false;
    *out = v;
    return true;
}

// The file has what every model file the firmware writes has: a name or a radio section.
int model_lines;
// The parser calls this for the entries it finds. The verdict is left in model_lines, which run()
// sets to 0 beforehand; the return value is 1 whether the entry counted or not. A name counts only
// outside any section.
int model_probe(void *, const char *section, const char *key, const char *) {
    if ((!*section && strcasecmp(key, "name") == 0) || strcasecmp(section, "radio") == 0) {
        model_lines++;
    }
    return 1;
}

std::string json_string(const std::string &s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
            out += buffer;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string hex_bytes(const Bytes &bytes) { return radio_bus::hex(bytes); }

std::string json_bytes(const Bytes &bytes) { return json_string(hex_bytes(bytes)); }

std::string write_text(const Write &w) {
    if (w.what.rfind("strobe ", 0) == 0) return w.what;
    return w.what + " (" + hex2(w.reg) + ") = " + hex_bytes(w.data);
}

std::string write_json(const Write &w) {
    bool strobe = w.what.rfind("strobe ", 0) == 0;
    std::string s = "{\"chip\":" + json_string(CHIP_NAMES[w.chip]) + ",\"" +
                    (strobe ? "strobe" : "reg") +
                    "\":" + json_string(strobe ? w.what.substr(7) : w.what) +
                    ",\"addr\":" + std::to_string(w.reg);
    if (!strobe) s += ",\"data\":" + json_bytes(w.data);
    return s + "}";
}

std::string pulses_text(const std::vector<uint16_t> &pulses) {
    std::string s;
    for (uint16_t p : pulses) s += (s.empty() ? "" : " ") + std::to_string(p);
    return s;
}

// What a chip was told before its first packet: every register as it was left, in the order of
// their first writes, and the strobes and commands in the order given.
struct Setup {
    int chip;
    // Counts repeated writes to the same register too, so it can be larger than the number of
    // registers listed.
    unsigned writes = 0;
    bool sent = false;  // a packet followed
    std::vector<Write> registers;
    std::vector<std::string> strobes;

    // A repeated write replaces the value but keeps the register's place. Writing 0x03=01,
    // 0x10=02, 0x03=05 leaves 0x03=05 followed by 0x10=02, with writes at 3.
    void write(const Write &w) {
        writes++;
        for (Write &r : registers) {
            if (r.reg == w.reg) {
                r.data = w.data;
                return;
            }
        }
        registers.push_back(w);
    }
};

// Turns the bus record into packets: the set-up before each chip's first packet, and per packet
// the register writes since the one before that changed a register's value.
void collect_packets(uint32_t start, std::vector<Setup> *setup, std::vector<Packet> *packets) {
    // Filled during the set-up as well, so that the first write after a packet already has a value
    // to be compared with.
    std::map<std::pair<int, int>, Bytes> known;  // (chip, register) -> last value written
    int channel[4] = {-1, -1, -1, -1};
    bool sent_any[4] = {};
    // The payload last loaded into each chip. It has to be remembered because the A7105 is loaded
    // in one operation and sent by a later one.
    Bytes fifo[4];
    std::vector<Write> pending;
    // Finds the chip's entry or adds one, so the set-ups come out in the order in which the chips
    // were first used. The reference is good only until the next entry is added, since the vector
    // may move; the callers use it at once.
    auto setup_of = [setup](int chip) -> Setup & {
        for (Setup &s : *setup) {
            if (s.chip == chip) return s;
        }
        setup->push_back({chip, 0, false, {}, {}});
        return setup->back();
    };
    for (const radio_bus::Op &op : radio_bus::ops()) {
        // The per-chip arrays have four entries, so an operation with any other chip number must
        // not get past this line.
        if (op.chip < 0 || op.chip > NRF24L01) continue;
        const int chip = op.chip;
        bool packet = false;
        if (op.kind == radio_bus::Op::WRITE) {
            // Followed during the set-up too, so that a packet gets the channel in force when it
            // is sent. When several bytes are written at once, the last one counts.
            if (op.reg == CHANNEL_REG[chip] && !op.data.empty()) channel[chip] = op.data.back();
            Write w = {chip, reg_name(chip, op.reg), op.reg, op.data};
            if (!sent_any[chip]) {
                // The same write is treated in two ways. Before the chip's first packet it belongs
                // to the set-up, repeated or not; after that it is kept only if it changes the
                // value. A register not written before has an empty entry in known, so its first
                // value counts as a change.
                setup_of(chip).write(w);
            } else if (!packet_machinery(chip, op.reg) && known[{chip, op.reg}] != op.data) {
                pending.push_back(w);
            }
            // Must come after the comparison above; stored earlier, the new value would equal
            // itself and no change would ever be seen.
            known[{chip, op.reg}] = op.data;
        } else if (op.kind == radio_bus::Op::STROBE) {
            // The A7105's first transmit strobe is the packet itself and so is kept out of its
            // set-up. Strobes after a chip's first packet are not listed.
            if (!sent_any[chip] && !(chip == A7105 && op.reg == 0xD0)) {
                setup_of(chip).strobes.push_back(strobe_name(chip, op.reg));
            }
            // The A7105 sends its FIFO on the transmit strobe, after the channel was set.
            packet = chip == A7105 && op.reg == 0xD0;
        } else if (op.kind == radio_bus::Op::TX) {
            // For three of the chips loading the payload counts as sending it. For the A7105 it is
            // only stored, and a second transmit strobe without a new load gives a second packet
            // with the same bytes.
            fifo[chip] = op.data;
            packet = chip != A7105;
        }
        if (!packet) continue;
        if (!sent_any[chip]) setup_of(chip).sent = true;
        sent_any[chip] = true;
        packets->push_back(
            {op.ms - start, CHIP_NAMES[chip], channel[chip], fifo[chip], {}, std::move(pending)});
        // A vector that was moved from is only sure to be valid, not empty; clearing it keeps
        // these writes from showing up again with the next packet.
        pending.clear();
    }
    for (const auto &frame : outputs::ppm_frames()) {
        packets->push_back({frame.ms - start, "PPM", -1, {}, frame.pulses, {}});
    }
    for (const auto &report : outputs::hid_reports()) {
        Bytes bytes(report.bytes.begin(), report.bytes.end());
        packets->push_back({report.ms - start, "USBHID", -1, bytes, {}, {}});
    }
    // PPM frames and USB reports were added after the radio packets and have to be merged by time.
    // The sort is stable so that packets with the same time keep their order, which matters for
    // copies loaded in one go.
    std::stable_sort(packets->begin(), packets->end(),
                     [](const Packet &a, const Packet &b) { return a.us < b.us; });
}

int run(const Options &opt) {
    headless::reset();
    radio_bus::reset();
    // Every chip is taken as fitted, with an amplifier, as on the shipped transmitter.
    const char *const pins[] = {"B12", "A13", "A14", "A15"};
    // The chip number picks both the pin and the bit: the four chips together set the bits 0x0F in
    // module_poweramp.
    for (int m = CYRF6936; m <= NRF24L01; m++) {
        MCU_SetPin(&Transmitter.module_enable[m], pins[m]);
        Transmitter.module_poweramp |= static_cast<uint8_t>(1 << m);
    }

    if (!opt.model_file.empty()) {
        // Opened only to tell a file that cannot be read from one that is not a model; each has
        // its own message.
        FILE *f = std::fopen(opt.model_file.c_str(), "r");
        if (!f) return fail(opt.model_file + ": cannot be read");
        std::fclose(f);
        model_lines = 0;
        if (ini_parse(opt.model_file.c_str(), model_probe, nullptr) < 0 || model_lines == 0) {
            return fail(opt.model_file + ": not a model file (no name and no [radio] section)");
        }
        CONFIG_ReadModelFile(opt.model_file.c_str(), 1);
    } else {
        // Without a model file a blank model is filled in by hand. The PROTOCOL_ calls take no
        // argument, so the protocol has to be in Model before them.
        clear_model(1);
        Model.protocol = static_cast<uint32_t>(opt.protocol);
        Model.num_channels = 0;
        PROTOCOL_Load();
        PROTOCOL_LimitNumChannels();
        PROTOCOL_GetOptions();  // sets unset option values to the protocol's defaults
        Model.tx_power = TXPOWER_150mW;
        std::snprintf(Model.name, sizeof Model.name, "%s", PROTOCOL_Name(Model.protocol));
    }
    // The channels are worked out once: nothing moves the sticks during the run.
    MIXER_CalcChannels();
    // Done after the mixer's calculation, which would otherwise write over these values. If a
    // channel is given twice, the last one holds. The index counts from 0, so the message adds 1
    // to show the number the user typed.
    for (const auto &[index, percent] : opt.channels) {
        if (Model.protocol != PROTOCOL_NONE && index >= PROTOCOL_NumChannels()) {
            return fail("--channel " + std::to_string(index + 1) + ": protocol " +
                        PROTOCOL_Name(Model.protocol) + " carries " +
                        std::to_string(PROTOCOL_NumChannels()) + " channels");
        }
        // Channel values are in hundredths of a percent: 50 becomes 5000, and the limits of 150
        // become 15000 either way.
        Channels[index] = percent * 100;
    }

    const ProtocolInfo &info = PROTOCOL_Info(Model.protocol);
    // Numbers below 4 are radio chips and index CHIP_NAMES; the others are outputs without one,
    // such as the trainer socket.
    const char *module = info.module < 4 ? CHIP_NAMES[info.module] : "no radio chip";
    // Read before the protocol starts, so that whatever the start itself sends has a time of 0 or
    // later and the unsigned subtraction cannot wrap.
    const uint32_t start = CLOCK_getms();
    // The limit of 60000 ms gives 60 000 000, well within 32 bits. The default of 1000 ms means a
    // million steps of the virtual clock.
    const uint32_t duration_us = static_cast<uint32_t>(opt.duration_ms) * 1000u;
    std::string note;
    // Both cases are settled before the protocol is started, because without cmds there is nothing
    // to start.
    if (Model.protocol == PROTOCOL_NONE) {
        note = "the model has no protocol: nothing is sent";
    } else if (!info.cmds) {
        note =
            std::string("protocol ") + info.name + " has no module in this build: nothing is sent";
    }

    // The JSON output is one object per line, told apart by "type": a header, then set-ups,
    // packets and a summary.
    if (opt.json) {
        std::printf(
            "{\"type\":\"header\",\"protocol\":%s,\"module\":%s,\"model\":%s,"
            "\"channels\":%d,\"duration_us\":%u,\"bind\":%s,\"time_unit\":\"us\","
            "\"note\":%s}\n",
            json_string(info.name).c_str(), json_string(module).c_str(),
            json_string(Model.name).c_str(), Model.num_channels, duration_us,
            opt.bind ? "true" : "false",
            json_string("air time in microseconds: the desktop clock runs a "
                        "protocol's microsecond delays as milliseconds, one clock "
                        "millisecond is one microsecond here")
                .c_str());
    } else {
        std::printf("qaro10-air: %s on %s, model \"%s\", %d channels, %ld ms of air time%s\n",
                    info.name, module, Model.name, Model.num_channels, opt.duration_ms,
                    opt.bind ? ", bind" : "");
        std::printf(
            "times are air time in microseconds: the desktop clock runs a protocol's "
            "microsecond delays as milliseconds, so one clock millisecond is one "
            "microsecond here\n");
    }
    // Sending nothing is a valid answer here, so the status is 0, and a JSON reader still gets its
    // summary line.
    if (!note.empty()) {
        if (opt.json) {
            std::printf("{\"type\":\"summary\",\"packets\":0,\"note\":%s}\n",
                        json_string(note).c_str());
        } else {
            std::printf("%s\n", note.c_str());
        }
        return 0;
    }

    PROTOCOL_Init(1);  // the safety check is the pilot's, not the inspector's
    if (opt.bind) PROTOCOL_Bind();
    // Whatever the chip is told from here on comes from the protocol's timed callbacks.
    const size_t ops_at_start = radio_bus::ops().size();
    // Read after the optional bind request, so it also catches a protocol that binds on its own at
    // each start.
    const bool bound_by_start = PROTOCOL_Binding() != 0;
    bool binding = bound_by_start;
    long bind_end_us = -1;
    // One clock millisecond per pass is one microsecond of the report. The binding state is looked
    // at after each step, so its end is known to the microsecond. Only the first end is kept; a
    // later bind is not followed.
    for (uint32_t t = 0; t < duration_us; t++) {
        headless::advance_ms(1);
        if (binding && !PROTOCOL_Binding()) {
            binding = false;
            bind_end_us = static_cast<long>(CLOCK_getms() - start);
        }
    }

    std::vector<Setup> setup;
    std::vector<Packet> packets;
    // The loop above only lets the record grow; it is turned into packets once, when the run is
    // complete.
    collect_packets(start, &setup, &packets);

    for (const Setup &s : setup) {
        std::string strobes;
        if (opt.json) {
            std::string regs;
            for (const Write &w : s.registers) regs += (regs.empty() ? "" : ",") + write_json(w);
            for (const std::string &name : s.strobes) {
                strobes += (strobes.empty() ? "" : ",") + json_string(name);
            }
            std::printf(
                "{\"type\":\"setup\",\"chip\":%s,\"writes\":%u,\"registers\":[%s],"
                "\"strobes\":[%s]}\n",
                json_string(CHIP_NAMES[s.chip]).c_str(), s.writes, regs.c_str(), strobes.c_str());
            continue;
        }
        std::printf("set-up of the %s: %u register write%s %s, which left\n", CHIP_NAMES[s.chip],
                    s.writes, s.writes == 1 ? "" : "s",
                    s.sent ? "before its first packet" : "and no packet after them");
        for (const Write &w : s.registers) std::printf("    %s\n", write_text(w).c_str());
        for (const std::string &name : s.strobes) strobes += " " + name;
        if (!strobes.empty()) std::printf("  strobes and commands:%s\n", strobes.c_str());
    }
    for (const Packet &p : packets) {
        if (opt.json) {
            std::string changes;
            for (const Write &w : p.changes)
                changes += (changes.empty() ? "" : ",") + write_json(w);
            // A packet without an RF channel gets null, so that -1 cannot be mistaken for a
            // channel.
            std::printf("{\"type\":\"packet\",\"us\":%u,\"chip\":%s,\"channel\":%s,", p.us,
                        json_string(p.chip).c_str(),
                        p.channel < 0 ? "null" : std::to_string(p.channel).c_str());
            if (p.chip == "PPM") {
                std::printf("\"pulses_us\":[");
                for (size_t k = 0; k < p.pulses.size(); k++) {
                    std::printf("%s%u", k ? "," : "", p.pulses[k]);
                }
                std::printf("],");
            } else {
                std::printf("\"length\":%zu,\"payload\":%s,", p.payload.size(),
                            json_bytes(p.payload).c_str());
            }
            std::printf("\"writes\":[%s]}\n", changes.c_str());
            continue;
        }
        // Filled up on the left to six characters to keep the columns straight: channel 5 is shown
        // as "  ch 5".
        std::string where = p.channel < 0 ? "     -" : "ch " + std::to_string(p.channel);
        while (where.size() < 6) where = " " + where;
        if (p.chip == "PPM") {
            std::printf("%9u us %-8s %s  pulses %s us\n", p.us, p.chip.c_str(), where.c_str(),
                        pulses_text(p.pulses).c_str());
        } else {
            std::printf("%9u us %-8s %s  %2zu bytes  %s\n", p.us, p.chip.c_str(), where.c_str(),
                        p.payload.size(), hex_bytes(p.payload).c_str());
        }
        // The empty string in a field of 23 characters makes the indent that sets the changes
        // below their packet.
        for (const Write &w : p.changes) std::printf("%23s%s\n", "", write_text(w).c_str());
    }

    // Summary: period between packets, hops, bind, telemetry. Copies of a packet loaded into
    // the chip in one go (a FIFO filled three deep) share their air time: the period runs
    // between the times something was sent, not between the copies.
    std::vector<uint32_t> periods;
    // at_once is the longest series of packets with the same time. Times of 10, 10, 10 and 50 give
    // 3, and a single period of 40. One packet alone gives 1 and no period.
    size_t at_once = packets.empty() ? 0 : 1, run_length = 1;
    for (size_t k = 1; k < packets.size(); k++) {
        if (packets[k].us == packets[k - 1].us) {
            at_once = std::max(at_once, ++run_length);
            continue;
        }
        run_length = 1;
        periods.push_back(packets[k].us - packets[k - 1].us);
    }
    // Once sorted, the first, middle and last entries are the minimum, median and maximum. With an
    // even number the median is the upper of the two middle ones: of four periods, the one at
    // index 2.
    std::sort(periods.begin(), periods.end());
    // Only changes of channel are kept. Packets on 5, 5, 9, 5 give the hops 5, 9, 5 and two
    // distinct channels. Packets without a channel are passed over and do not break a series.
    std::vector<int> hops;
    for (const Packet &p : packets) {
        if (p.channel >= 0 && (hops.empty() || hops.back() != p.channel)) hops.push_back(p.channel);
    }
    std::vector<int> distinct = hops;
    // unique() removes only equal neighbours, so the copy is sorted first; hops itself keeps the
    // order of sending.
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    std::string bind_text;
    // The time is set only if binding was seen to end during the run. Otherwise binding tells a
    // bind still going on from one that was never started.
    if (bind_end_us >= 0) {
        bind_text = std::to_string(bind_end_us) + " us";
    } else if (binding) {
        bind_text = "still binding at the end of the run";
    } else {
        bind_text = "no bind";
    }
    std::vector<std::pair<std::string, std::string>> telemetry;
    if (PROTOCOL_GetTelemetryState() != -1) {
        char name[TELEM_NAME_SIZE], value[32];
        auto add = [&](int n) {
            // A value that was not updated is left out, so the list shows what arrived and not
            // what a field happens to hold.
            if (!TELEMETRY_IsUpdated(static_cast<unsigned>(n))) return;
            TELEMETRY_ShortName(name, static_cast<unsigned>(n));
            TELEMETRY_GetValueStr(value, static_cast<unsigned>(n));
            // Both buffers are used again for the next value; the pair keeps its own copies as
            // strings.
            telemetry.push_back({name, value});
        };
        // The GPS values have numbers of their own outside the range counted from 1, so they need
        // a second loop.
        for (int n = 1; n <= TELEMETRY_GetNumTelemSrc(); n++) add(n);
        for (int n = TLM_GPS_LATITUDE; n <= TLM_GPS_LAST; n++) add(n);
    }

    // A protocol known by its registry row alone starts no timed callback: after its start the
    // chip hears nothing more. The trainer socket and the joystick stay off when the model
    // keeps them for something else (a PPM socket used as an input).
    const bool quiet_after_start = radio_bus::ops().size() == ops_at_start;
    // Worked out in any case but printed only when there are no packets.
    std::string why_none = std::string("protocol ") + info.name;
    // Asked first because PPM frames and USB reports are not part of the radio bus record, so a
    // quiet bus would say nothing about these outputs.
    if (info.module >= 4) {
        why_none += " sent nothing with this model: its start left the output off";
    } else if (quiet_after_start) {
        why_none += std::string(" has no packet format in this build: after its start the ") +
                    module + " is left alone and nothing is sent";
    } else {
        why_none += " sent nothing on the desktop build";
    }
    if (opt.json) {
        std::printf("{\"type\":\"summary\",\"packets\":%zu", packets.size());
        // Fields without a meaning are left out: fewer than two send times give no period_us, and
        // max_at_once appears only above 1. A reader has to treat both as optional.
        if (!periods.empty()) {
            std::printf(",\"period_us\":{\"min\":%u,\"median\":%u,\"max\":%u}", periods.front(),
                        periods[periods.size() / 2], periods.back());
        }
        if (at_once > 1) std::printf(",\"max_at_once\":%zu", at_once);
        std::printf(",\"hops\":[");
        for (size_t k = 0; k < hops.size(); k++) std::printf("%s%d", k ? "," : "", hops[k]);
        // null covers both no bind and a bind still going on at the end; only the text output
        // tells them apart.
        std::printf("],\"distinct_channels\":%zu,\"bind_to_data_us\":%s,\"telemetry\":{",
                    distinct.size(),
                    bind_end_us >= 0 ? std::to_string(bind_end_us).c_str() : "null");
        for (size_t k = 0; k < telemetry.size(); k++) {
            std::printf("%s%s:%s", k ? "," : "", json_string(telemetry[k].first).c_str(),
                        json_string(telemetry[k].second).c_str());
        }
        std::printf("}");
        if (packets.empty()) std::printf(",\"note\":%s", json_string(why_none).c_str());
        std::printf("}\n");
        return 0;
    }
    if (packets.empty()) {
        std::printf("%s\n", why_none.c_str());
    } else {
        std::printf("summary: %zu packets", packets.size());
        if (at_once > 1) std::printf(" (up to %zu sent at the same time)", at_once);
        if (!periods.empty()) {
            std::printf(", period min %u / median %u / max %u us", periods.front(),
                        periods[periods.size() / 2], periods.back());
        }
        std::printf("\n");
    }
    if (!hops.empty()) {
        std::string seq;
        // The text shows at most 40 hops and then dots; the JSON list is complete.
        for (size_t k = 0; k < hops.size() && k < 40; k++) seq += " " + std::to_string(hops[k]);
        if (hops.size() > 40) seq += " ...";
        std::printf("hop sequence:%s (%zu distinct channel%s)\n", seq.c_str(), distinct.size(),
                    distinct.size() == 1 ? "" : "s");
    }
    std::printf("bind to data: %s\n", bind_text.c_str());
    if (telemetry.empty()) {
        std::printf("telemetry: none\n");
    } else {
        std::string t;
        for (const auto &[name, value] : telemetry) t += " " + name + "=" + value;
        std::printf("telemetry:%s\n", t.c_str());
    }
    return 0;
}
}  // namespace

int main(int argc, char **argv) {
    Options opt;
    if (argc < 2) return usage(stderr, 2);
    for (int i = 1; i < argc; i++) {
        std::string arg = argv[i];
        // Takes the argument after the current one and moves i, so that the loop does not read it
        // again as an option. It gives false when the option was the last argument.
        auto value = [&](std::string *out) {
            if (i + 1 >= argc) return false;
            *out = argv[++i];
            return true;
        };
        std::string v;
        if (arg == "--help") {
            return usage(stdout, 0);
        } else if (arg == "--bind") {
            opt.bind = true;
        } else if (arg == "--json") {
            opt.json = true;
        } else if (arg == "--protocol") {
            if (!value(&v)) return fail("--protocol needs a protocol name");
            opt.protocol = PROTOCOL_FindByName(v.c_str());
            if (opt.protocol < 0) return fail("unknown protocol \"" + v + "\"");
        } else if (arg == "--model") {
            if (!value(&v)) return fail("--model needs a model file");
            opt.model_file = v;
        } else if (arg == "--duration") {
            long ms;
            // The order of the tests matters: ms has no value until parse_long() has succeeded, so
            // the range is looked at last.
            if (!value(&v) || !parse_long(v, &ms) || ms <= 0 || ms > 60000) {
                return fail("--duration needs a number of milliseconds from 1 to 60000");
            }
            opt.duration_ms = ms;
        } else if (arg == "--channel") {
            long n, percent;
            size_t eq = std::string::npos;
            // Without a value eq stays at npos, and the test below stops before anything is cut
            // out of v. "3=50" is split into channel 3 and 50 percent, and is stored as index 2
            // with 50.
            if (value(&v)) eq = v.find('=');
            if (eq == std::string::npos || !parse_long(v.substr(0, eq), &n) ||
                !parse_long(v.substr(eq + 1), &percent) || n < 1 || n > NUM_OUT_CHANNELS ||
                percent < -150 || percent > 150) {
                return fail("--channel needs N=PERCENT with a channel 1 to 16 and -150 to 150");
            }
            opt.channels.push_back({static_cast<int>(n - 1), static_cast<int>(percent)});
        } else {
            return fail("unknown argument \"" + arg + "\" (qaro10-air --help shows them all)");
        }
    }
    // Each side is true when its option was not given. They are equal when both or neither were
    // given, so only exactly one source gets through.
    if ((opt.protocol < 0) == opt.model_file.empty()) {
        return fail("give either --protocol NAME or --model FILE");
    }
    return run(opt);
}
