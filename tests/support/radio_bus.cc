/*
 * Simulates the bus between the firmware and its radio chips and logs it twice, as raw
 * transactions and as decoded operations. A select opens a transaction; its first byte starts a
 * command, and later bytes become that command's data. The Op enters op_log when the command ends,
 * because its kind can depend on whether data followed, so the query functions do not show a
 * command still under way. Replies come from scripts, with the byte sent as the fallback.
 */
#include "tests/support/radio_bus.h"

#include <cstdio>
#include <deque>
#include <map>
#include <utility>

#include "config/tx.h"
#include "core/clock.h"
#include "core/target.h"
#include "protocol/spi/nrf24l01.h"

namespace radio_bus {
namespace {
// A queue of replies. When it runs dry, next returns false and leaves *value alone, so the
// caller's default stands. With hold, the bytes 01 02 are read as 01 02 02 02; hold has no effect
// until one byte has been taken.
struct Script {
    std::deque<uint8_t> bytes;
    bool hold = false;
    bool has_last = false;
    uint8_t last = 0;

    bool next(uint8_t *value) {
        if (!bytes.empty()) {
            last = *value = bytes.front();
            has_last = true;
            bytes.pop_front();
            return true;
        }
        if (hold && has_last) {
            *value = last;
            return true;
        }
        return false;
    }
};

std::map<std::pair<int, int>, Script> read_scripts;
Script status_scripts[MULTIMOD];
int reset_results[MULTIMOD];
int pin_configs[TX_MODULE_LAST + 1][2];
int switch_result;

std::vector<Transaction> transaction_log;
std::vector<Op> op_log;
int selected = -1;

// The command being transferred inside the current transaction.
bool in_command;
// Built up byte by byte and valid while in_command is set.
Op command;

bool valid_chip(int chip) { return chip >= 0 && chip < MULTIMOD; }

Op make_op(Op::Kind kind, int chip) {
    Op op{};
    op.kind = kind;
    op.chip = chip;
    op.ms = CLOCK_getms();
    return op;
}

// The chips encode direction differently: 0x85 writes register 05 on the CYRF6936 but reads it on
// the CC2500. The A7105 needs both top bits, 01 meaning read.
bool is_read(int chip, uint8_t cmd) {
    switch (chip) {
        case CYRF6936: return !(cmd & 0x80);
        case A7105: return (cmd & 0xC0) == 0x40;
        case CC2500: return (cmd & 0x80) != 0;
        case NRF24L01: return cmd < 0x20 || cmd == 0x60 || cmd == 0x61;
    }
    return false;
}

// Strips the direction bits, and the result is also the key for scripted reads. NRF24L01 commands
// from 0x40 up keep the whole byte: 0x27 becomes register 07, 0x61 stays 61.
uint8_t register_of(int chip, uint8_t cmd) {
    if (chip == NRF24L01) return cmd < 0x40 ? cmd & 0x1F : cmd;
    return cmd & 0x3F;
}

// A7105 strobes are complete in their one byte; the transfer may go on with a new command.
bool is_strobe_byte(int chip, uint8_t cmd) { return chip == A7105 && (cmd & 0x80); }

// Call this once the command is complete. On the CC2500, 0x35 alone is a strobe, while 0xF5
// followed by a byte is a read of register 35.
Op::Kind kind_of(const Op &op, uint8_t cmd) {
    bool read = is_read(op.chip, cmd);
    switch (op.chip) {
        case CYRF6936:
            if (op.reg == 0x20 && !read) return Op::TX;
            if (op.reg == 0x21 && read) return Op::RX;
            return read ? Op::READ : Op::WRITE;
        case A7105:
            // Tested before the register, since strobe 0x85 also masks to 05 and would pass for a
            // FIFO access.
            if (cmd & 0x80) return Op::STROBE;
            if (op.reg == 0x05) return read ? Op::RX : Op::TX;
            return read ? Op::READ : Op::WRITE;
        case CC2500:
            if (op.data.empty() && op.reg >= 0x30 && op.reg <= 0x3D) return Op::STROBE;
            if (op.reg == 0x3F) return read ? Op::RX : Op::TX;
            return read ? Op::READ : Op::WRITE;
        case NRF24L01:
            if (cmd < 0x20 || cmd == 0x60) return Op::READ;
            if (cmd < 0x40) return Op::WRITE;
            if (cmd == 0x61) return Op::RX;
            // The mask accepts 0xA8 to 0xAF, the acknowledge payloads with the pipe number in the
            // low three bits.
            if (cmd == 0xA0 || cmd == 0xB0 || (cmd & 0xF8) == 0xA8) return Op::TX;
            return Op::STROBE;
    }
    return Op::STROBE;
}

// The unmasked command, kept because command.reg has lost the direction bits.
uint8_t command_byte;

// Does nothing without a command under way, so a select with no bytes leaves no op.
void finish_command() {
    if (!in_command) return;
    command.kind = kind_of(command, command_byte);
    // A strobe is logged with its full byte: the A7105's 0xD0 was masked to 10 and becomes D0
    // again.
    if (command.kind == Op::STROBE) command.reg = command_byte;
    op_log.push_back(command);
    in_command = false;
}

void start_command(uint8_t cmd, uint8_t status) {
    // WRITE is only a placeholder; finish_command sets the real kind.
    command = make_op(Op::WRITE, selected);
    command_byte = cmd;
    command.reg = register_of(selected, cmd);
    command.status = status;
    in_command = true;
}

uint8_t scripted_read(uint8_t dummy) {
    uint8_t value = dummy;
    auto it = read_scripts.find({selected, command.reg});
    if (it != read_scripts.end()) it->second.next(&value);
    return value;
}

// While a chip is selected, this is the transaction its select opened. Otherwise consecutive stray
// bytes share one entry with chip -1.
Transaction &current() {
    if (selected < 0 && (transaction_log.empty() || transaction_log.back().chip != -1)) {
        transaction_log.push_back({-1, {}, {}});
    }
    return transaction_log.back();
}

std::string hex_byte(uint32_t v) {
    char buf[12];
    std::snprintf(buf, sizeof buf, "%02X", v);
    return buf;
}
}  // namespace

std::string Op::str() const {
    // Indexed by Op::Kind, so the order must match the enum.
    static const char *const NAMES[] = {"W", "R", "S", "TX", "RX", "switch", "reset", "wait"};
    std::string s = NAMES[kind];
    // arg is unsigned; the cast makes a result of -1 print as "-1".
    if (kind == RESET) return s + " " + std::to_string(static_cast<int32_t>(arg));
    if (kind == WAIT) return s + " " + std::to_string(arg);
    if (kind != SWITCH) s += " " + hex_byte(reg);
    for (uint8_t b : data) s += " " + hex_byte(b);
    return s;
}

std::string hex(const std::vector<uint8_t> &bytes) {
    std::string s;
    for (uint8_t b : bytes) s += (s.empty() ? "" : " ") + hex_byte(b);
    return s;
}

const std::vector<Op> &ops() { return op_log; }
const std::vector<Transaction> &transactions() { return transaction_log; }

std::vector<std::vector<uint8_t>> sent(int chip) {
    std::vector<std::vector<uint8_t>> result;
    for (const Transaction &t : transaction_log) {
        if (chip < 0 || t.chip == chip) result.push_back(t.out);
    }
    return result;
}

std::vector<std::string> trace(int chip) {
    std::vector<std::string> lines;
    for (const Op &op : op_log) {
        if (chip < 0 || op.chip == chip || op.chip < 0) lines.push_back(op.str());
    }
    return lines;
}

std::vector<std::string> writes(int chip) {
    std::vector<std::string> lines;
    for (const Op &op : op_log) {
        if (op.chip != chip) continue;
        // Starts over at each reset of this chip; resets of other chips were skipped above.
        if (op.kind == Op::RESET) lines.clear();
        if (op.kind == Op::WRITE) lines.push_back(op.str());
    }
    return lines;
}

std::vector<std::string> setup_lines(int chip) {
    std::vector<std::string> lines;
    // rfind with position 0 tests for a prefix.
    for (const std::string &l : trace(chip))
        if (l.rfind("switch", 0) != 0 && l.rfind("wait", 0) != 0) lines.push_back(l);
    return lines;
}

std::vector<NrfPacket> nrf_packets() {
    // Channel and address carry over from packet to packet until written again, as in the chip's
    // registers.
    std::vector<NrfPacket> out;
    uint8_t channel = 0;
    std::vector<uint8_t> addr;
    for (const Op &op : op_log) {
        if (op.chip != NRF24L01) continue;
        // at() throws if a channel write carried no byte.
        if (op.kind == Op::WRITE && op.reg == NRF_RF_CH) channel = op.data.at(0);
        if (op.kind == Op::WRITE && op.reg == NRF_TX_ADDR) addr = op.data;
        if (op.kind == Op::TX) out.push_back({channel, addr, op.data});
    }
    return out;
}

std::vector<std::vector<uint8_t>> payloads(int chip) {
    std::vector<std::vector<uint8_t>> result;
    for (const Op &op : op_log) {
        if (op.kind == Op::TX && op.chip == chip) result.push_back(op.data);
    }
    return result;
}

void clear() {
    transaction_log.clear();
    op_log.clear();
}

// Repeated calls append to the bytes still queued, but the newest hold replaces the earlier one.
// reg comes without direction bits: 0x3F for the CC2500 FIFO, not 0xBF.
void script_reads(int chip, uint8_t reg, std::vector<uint8_t> bytes, bool hold) {
    Script &s = read_scripts[{chip, reg}];
    s.bytes.insert(s.bytes.end(), bytes.begin(), bytes.end());
    s.hold = hold;
}

void script_status(int chip, std::vector<uint8_t> bytes, bool hold) {
    if (!valid_chip(chip)) return;
    Script &s = status_scripts[chip];
    s.bytes.insert(s.bytes.end(), bytes.begin(), bytes.end());
    s.hold = hold;
}

void set_reset_result(int chip, int result) {
    if (valid_chip(chip)) reset_results[chip] = result;
}

void set_pin_config(int module, int line, int value) {
    if (module >= 0 && module <= TX_MODULE_LAST && line >= 0 && line < 2) {
        pin_configs[module][line] = value;
    }
}

void set_switch_result(int result) { switch_result = result; }

void note_wait(uint32_t usec) {
    Op op = make_op(Op::WAIT, -1);
    op.arg = usec;
    op_log.push_back(op);
}

bool recording = true;

void reset() {
    recording = true;
    read_scripts.clear();
    // Fresh Script objects also forget the last byte, so hold cannot repeat one from an earlier
    // test.
    for (auto &s : status_scripts) s = Script{};
    for (auto &r : reset_results) r = 1;
    for (auto &p : pin_configs) p[0] = p[1] = 0;
    switch_result = 1;
    clear();
    selected = -1;
    // A half-transferred command is dropped without being logged.
    in_command = false;
}

}  // namespace radio_bus

using namespace radio_bus;

void PROTOSPI_select(int module) {
    if (!radio_bus::recording) return;
    // Also logs the pending command of the chip selected before.
    if (selected >= 0) PROTOSPI_deselect(selected);  // a select without deselect ends the last
    // An unknown module counts as no selection, so its bytes go to a chip -1 transaction and are
    // not decoded.
    selected = valid_chip(module) ? module : -1;
    if (selected >= 0) transaction_log.push_back({selected, {}, {}});
}

// The argument is ignored: whichever chip is selected gets released.
void PROTOSPI_deselect(int) {
    if (!radio_bus::recording) return;
    finish_command();
    selected = -1;
}

uint8_t PROTOSPI_xfer(uint8_t byte) {
    if (!radio_bus::recording) return byte;
    // The reference stays valid below, because finish_command grows op_log and not
    // transaction_log.
    Transaction &t = current();
    uint8_t reply = byte;
    if (selected >= 0) {
        if (!in_command) {
            if (selected < MULTIMOD) status_scripts[selected].next(&reply);
            start_command(byte, reply);
            // Ending the strobe here makes the next byte a new command: E0 05 AA on the A7105
            // gives a strobe E0, then a TX with the data AA.
            if (is_strobe_byte(selected, byte)) finish_command();
        } else if (is_read(selected, command_byte)) {
            reply = scripted_read(byte);
            command.data.push_back(reply);
        } else {
            command.data.push_back(byte);
        }
    }
    t.out.push_back(byte);
    t.in.push_back(reply);
    return reply;
}

// Clocks nothing out, so the transaction's in grows without out. Scripted bytes are used only
// after a command byte in the same select; otherwise the answer is 0.
uint8_t PROTOSPI_read3wire() {
    if (!radio_bus::recording) return 0;
    Transaction &t = current();
    uint8_t value = 0;
    if (selected >= 0 && in_command) {
        value = scripted_read(0);
        command.data.push_back(value);
    }
    t.in.push_back(value);
    return value;
}

int SPI_ConfigSwitch(unsigned mask, unsigned value) {
    Op op = make_op(Op::SWITCH, -1);
    op.data = {static_cast<uint8_t>(mask), static_cast<uint8_t>(value)};
    op_log.push_back(op);
    return switch_result;
}

int SPI_ProtoGetPinConfig(int module, int line) {
    // Out-of-range queries get 0, the same answer as an unset pin.
    if (module < 0 || module > TX_MODULE_LAST || line < 0 || line > 1) return 0;
    return pin_configs[module][line];
}

static int chip_reset(int chip) {
    Op op = make_op(Op::RESET, chip);
    // Stored unsigned; Op::str turns it back into a signed number.
    op.arg = static_cast<uint32_t>(reset_results[chip]);
    op_log.push_back(op);
    return reset_results[chip];
}

int CYRF_Reset() { return chip_reset(CYRF6936); }
int A7105_Reset() { return chip_reset(A7105); }
int CC2500_Reset() { return chip_reset(CC2500); }
