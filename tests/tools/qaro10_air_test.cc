// The air packet inspector, run as the real program.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "protocol/protocol.h"
#include "tests/support/data_folder.h"
#include "tests/tools/json_value.h"
#include "tests/tools/run_program.h"

namespace {
ProgramRun air(const std::string &args) { return run_program(QARO_AIR_BIN, args); }

std::vector<std::string> lines_of(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The packet lines: each starts with its air time.
std::vector<std::string> packet_lines(const std::string &text) {
    std::vector<std::string> found;
    for (const std::string &line : lines_of(text)) {
        if (line.rfind(" ", 0) == 0 && line.find(" us ") != std::string::npos)
            found.push_back(line);
    }
    return found;
}

// The packet records and the summary of a --json run.
struct JsonRecords {
    std::vector<Json> packets;
    Json summary;
};
JsonRecords json_records(const std::string &text) {
    JsonRecords records;
    for (const std::string &line : lines_of(text)) {
        Json v = JsonParser(line).parse();
        if (v["type"].text == "packet") records.packets.push_back(v);
        if (v["type"].text == "summary") records.summary = v;
    }
    return records;
}

// Lines that start with the given text, in order.
std::vector<std::string> starting_with(const std::string &text, const std::string &prefix) {
    std::vector<std::string> found;
    for (const std::string &line : lines_of(text)) {
        if (line.rfind(prefix, 0) == 0) found.push_back(line);
    }
    return found;
}

// A bound QARO model: fixed ID 123456 (40 E2 01), no telemetry windows, 6 channels sent as 8.
constexpr const char *QARO_MODEL =
    "name=Q\n[radio]\nprotocol=QARO\nnum_channels=6\nfixed_id=123456\ntx_power=150mW\n"
    "[protocol_opts]\nTelemetry=Off\n";

// With identity bytes and channel noise all equal the hop channels are 4, 8, 12 and nothing is
// scrambled; no completion report comes back on the desktop, so the module never hops. Data
// packets alternate between the groups 0x8B and 0x8C with 3 - packet number in the flag byte,
// the tenth packet is the failsafe beacon. +100 % and -100 % are 1600 (40 06), -1 % is 16; the
// sign bits of channels 2 and 3 make byte 9 0x0B | 0x40 | 0x20.
TEST(AirTool, QaroPacketsFromTheModelFile) {
    DataFolder folder(DataFolder::EMPTY);
    folder.write("q.ini", QARO_MODEL);
    ProgramRun r =
        air("--model q.ini --duration 27 --channel 1=100 --channel 2=-100 --channel 3=-1");
    ASSERT_EQ(r.status, 0) << r.output;
    std::vector<std::string> lines = lines_of(r.output);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "qaro10-air: QARO on CYRF6936, model \"Q\", 6 channels, 27 ms of air time");
    EXPECT_NE(lines[1].find("one clock millisecond is one microsecond"), std::string::npos);
    const std::string g0 = "8B 40 06 40 06 10 00 00 00 6B ", g1 = "8C 00 00 00 00 00 00 00 00 0B ";
    const std::string suffix = " 08 0C 40 E2 01";
    std::vector<std::string> expected;
    const char *flags[] = {"83", "82", "81", "80"};
    for (int k = 0; k < 11; k++) {
        std::string bytes;
        if (k == 9) {
            bytes = "87 00 00 00 00 00 00 00 00 00 ";  // no failsafe values
        } else {
            bytes = (k < 9 ? k % 2 : 1) == 0 ? g0 : g1;
        }
        std::string us = std::to_string(2400 * (k + 1));
        expected.push_back(std::string(9 - us.size(), ' ') + us +
                           " us CYRF6936   ch 4  16 bytes  " + bytes + flags[k % 4] + suffix);
    }
    EXPECT_EQ(packet_lines(r.output), expected);
    // The set-up as the chip was left: the bound CRC seed 0x0101, SOP code 0, the power 150mW
    // read-modify-written over the 0 that the desktop reads back, tuned to channel 4.
    for (const char *reg :
         {"    TX_CFG (03) = 07", "    CRC_SEED_LSB (15) = 01", "    CRC_SEED_MSB (16) = 01",
          "    SOP_CODE (22) = 3C 37 CC 91 E2 F8 CC 91", "    CHANNEL (00) = 04",
          "    XACT_CFG (0F) = 28", "    MODE_OVERRIDE (1D) = 38"}) {
        EXPECT_EQ(starting_with(r.output, reg).size(), 1u) << reg;
    }
    std::vector<std::string> tail(lines.end() - 4, lines.end());
    EXPECT_EQ(tail, (std::vector<std::string>{
                        "summary: 11 packets, period min 2400 / median 2400 / max 2400 us",
                        "hop sequence: 4 (1 distinct channel)", "bind to data: no bind",
                        "telemetry: none"}));
}

// A manual bind flags the next four data packets with 0xC0 and ends with the fourth.
TEST(AirTool, QaroBindFlagsFourPackets) {
    DataFolder folder(DataFolder::EMPTY);
    folder.write("q.ini", QARO_MODEL);
    ProgramRun r = air("--model q.ini --duration 13 --bind");
    ASSERT_EQ(r.status, 0) << r.output;
    std::vector<std::string> packets = packet_lines(r.output);
    ASSERT_EQ(packets.size(), 5u) << r.output;
    const char *flags[] = {"C3", "C2", "C1", "C0", "83"};
    for (int k = 0; k < 5; k++) {
        EXPECT_EQ(packets[k].substr(packets[k].size() - 17, 2), flags[k]) << packets[k];
    }
    EXPECT_EQ(starting_with(r.output, "bind to data:"),
              (std::vector<std::string>{"bind to data: 9600 us"}));
}

// PPM with its default widths: centre 1100, delta 400; the first frame 1000 µs after the start,
// then every 3000 µs, on the trainer socket.
TEST(AirTool, PpmFramesOnTheTrainerSocket) {
    ProgramRun r =
        air("--protocol ppm --duration 10 --channel 1=100 --channel 2=-100 --channel 3=50");
    ASSERT_EQ(r.status, 0) << r.output;
    std::vector<std::string> expected;
    for (const char *us : {"1000", "4000", "7000", "10000"}) {
        std::string t = us;
        expected.push_back(std::string(9 - t.size(), ' ') + t +
                           " us PPM           -  pulses 1500 700 1300 1100 1100 1100 us");
    }
    EXPECT_EQ(packet_lines(r.output), expected);
    EXPECT_EQ(starting_with(r.output, "summary:"),
              (std::vector<std::string>{
                  "summary: 4 packets, period min 3000 / median 3000 / max 3000 us"}));
    EXPECT_EQ(lines_of(r.output)[0],
              "qaro10-air: PPM on no radio chip, model \"PPM\", 6 channels, 10 ms of air time");

    // A model that takes the trainer socket as an input sends no PPM at all.
    DataFolder folder(DataFolder::EMPTY);
    folder.write("p.ini", "name=P\n[radio]\nprotocol=PPM\n[ppm-in]\nmode=channel\n");
    r = air("--model p.ini --duration 10");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(packet_lines(r.output).empty()) << r.output;
    EXPECT_EQ(starting_with(r.output, "protocol PPM"),
              (std::vector<std::string>{
                  "protocol PPM sent nothing with this model: its start left the output off"}));
}

// The USB joystick: +150 % is limited to 127, -100 % is -100 (9C); channel 9 above 0 sets
// button bit 0. A report every 50000 µs from 1000 µs on.
TEST(AirTool, UsbHidReports) {
    ProgramRun r =
        air("--protocol USBHID --duration 120 --channel 1=150 --channel 2=-100 "
            "--channel 9=50");
    ASSERT_EQ(r.status, 0) << r.output;
    std::vector<std::string> expected;
    for (const char *us : {"1000", "51000", "101000"}) {
        std::string t = us;
        expected.push_back(std::string(9 - t.size(), ' ') + t +
                           " us USBHID        -   9 bytes  7F 9C 00 00 00 00 00 00 01");
    }
    EXPECT_EQ(packet_lines(r.output), expected);
}

// HiSky "Default" with a fixed ID: a data packet at step 9 of every 900 µs cycle, the first at
// 1000 + 800 µs. +100 % is 450 + 500 = 950 (B6, high bits 3); every other channel is 500 (F4,
// high bits 1), channel 3 as 1000 - 500; byte 8 packs the high bits of channels 1..4, byte 9
// those of 5..8. The hop table holds 20 different channels 2..74.
TEST(AirTool, HiskyDataPacketsAndBind) {
    if (!PROTOCOL_Info(PROTOCOL_HISKY).cmds) GTEST_SKIP() << "no HiSky module in this build";
    DataFolder folder(DataFolder::EMPTY);
    folder.write("h.ini", "name=H\n[radio]\nprotocol=HiSky\nfixed_id=5\n");
    ProgramRun r = air("--model h.ini --duration 19 --channel 1=100 --json");
    ASSERT_EQ(r.status, 0) << r.output;
    auto [packets, summary] = json_records(r.output);
    ASSERT_EQ(packets.size(), 20u);
    for (size_t k = 0; k < packets.size(); k++) {
        EXPECT_EQ(packets[k]["us"].number, 1800 + 900 * k);
        EXPECT_EQ(packets[k]["chip"].text, "NRF24L01");
        EXPECT_EQ(packets[k]["payload"].text, "B6 F4 F4 F4 F4 F4 F4 F4 57 55");
        EXPECT_GE(packets[k]["channel"].number, 2);
        EXPECT_LE(packets[k]["channel"].number, 74);
    }
    EXPECT_EQ(summary["distinct_channels"].number, 20);
    EXPECT_EQ(summary["period_us"]["median"].number, 900);

    // Without a fixed ID a start binds: five bind packets on channel 81 at step 3 of the
    // first five cycles, the first one FF AA 55 and the address; the fifth ends the bind.
    r = air("--protocol HiSky --duration 6");
    std::vector<std::string> lines = packet_lines(r.output);
    ASSERT_FALSE(lines.empty()) << r.output;
    EXPECT_EQ(lines[0].rfind("     1200 us NRF24L01  ch 81  10 bytes  FF AA 55 ", 0), 0u)
        << lines[0];
    EXPECT_EQ(starting_with(r.output, "bind to data:"),
              (std::vector<std::string>{"bind to data: 4800 us"}));
}

// Flysky with the fixed ID 0x012345: lo = 5 and hi = 4 pick row 2 of the channel table
// (41 82 36 57). Digit by digit, +80 on odd slots, less hi: 36 116 6 86 76 156 16 96 26 106 56
// 136 46 126 66 146, stored back to front since lo is odd. The first packet 2400 us after the
// start, then one every 1510 us. 0x55, the ID least significant byte first, then 8 channels
// as 1497 + percent x 4.97: +100 % 1994 (CA 07), -100 % 1000 (E8 03), -1 % 1493 (D5 05).
TEST(AirTool, FlyskyHopsAndPacketsFromItsTables) {
    if (!PROTOCOL_Info(PROTOCOL_FLYSKY).cmds) GTEST_SKIP() << "no Flysky module in this build";
    DataFolder folder(DataFolder::EMPTY);
    folder.write("f.ini", "name=F\n[radio]\nprotocol=Flysky\nnum_channels=8\nfixed_id=74565\n");
    ProgramRun r =
        air("--model f.ini --duration 27 --channel 1=100 --channel 2=-100 --channel 3=-1");
    ASSERT_EQ(r.status, 0) << r.output;
    const int hops[] = {146, 66, 126, 46, 136, 56, 106, 26, 96, 16, 156, 76, 86, 6, 116, 36};
    std::vector<std::string> expected;
    for (int k = 0; k < 17; k++) {
        char line[160];
        std::snprintf(line, sizeof line,
                      "%9d us A7105    %6s  21 bytes  55 45 23 01 00 CA 07 E8 03 "
                      "D5 05 D9 05 D9 05 D9 05 D9 05 D9 05",
                      2400 + 1510 * k, ("ch " + std::to_string(hops[k % 16])).c_str());
        expected.push_back(line);
    }
    EXPECT_EQ(packet_lines(r.output), expected);
    std::vector<std::string> lines = lines_of(r.output);
    std::vector<std::string> tail(lines.end() - 4, lines.end());
    EXPECT_EQ(tail, (std::vector<std::string>{
                        "summary: 17 packets, period min 1510 / median 1510 / max 1510 us",
                        "hop sequence: 146 66 126 46 136 56 106 26 96 16 156 76 86 6 116 36 146 "
                        "(16 distinct channels)",
                        "bind to data: no bind", "telemetry: none"}));

    // A bind asked for: three bind packets (0xAA) on channel 1, the bind over with the third,
    // then data from slot 3 of the hop table on.
    r = air("--model f.ini --duration 9 --bind --json");
    ASSERT_EQ(r.status, 0) << r.output;
    auto [packets, summary] = json_records(r.output);
    ASSERT_EQ(packets.size(), 5u) << r.output;
    const int channels[] = {1, 1, 1, 46, 136};
    for (size_t k = 0; k < packets.size(); k++) {
        EXPECT_EQ(packets[k]["us"].number, 2400 + 1510 * k);
        EXPECT_EQ(packets[k]["channel"].number, channels[k]);
        EXPECT_EQ(packets[k]["payload"].text.substr(0, 14),
                  k < 3 ? "AA 45 23 01 00" : "55 45 23 01 00");
    }
    EXPECT_EQ(summary["bind_to_data_us"].number, 5420);
}

// FQ777 queues each packet three times: the three copies share their air time, and the period
// runs between the times of sending, 2000 us, over its four fixed channels 77 67 39 7.
TEST(AirTool, PacketsQueuedTogetherCountOnceForThePeriod) {
    if (!PROTOCOL_Info(PROTOCOL_FQ777).cmds) GTEST_SKIP() << "no FQ777 module in this build";
    ProgramRun r = air("--protocol FQ777 --duration 7");
    ASSERT_EQ(r.status, 0) << r.output;
    std::vector<std::string> packets = packet_lines(r.output);
    ASSERT_EQ(packets.size(), 12u) << r.output;
    const char *channels[] = {"ch 77", "ch 67", "ch 39", " ch 7"};
    for (size_t k = 0; k < packets.size(); k++) {
        std::string us = std::to_string(500 + 2000 * (k / 3));
        EXPECT_EQ(packets[k].substr(0, 28),
                  std::string(9 - us.size(), ' ') + us + " us NRF24L01  " + channels[k / 3])
            << packets[k];
        EXPECT_EQ(packets[k].substr(28), packets[k - k % 3].substr(28));
    }
    EXPECT_EQ(starting_with(r.output, "summary:"),
              (std::vector<std::string>{"summary: 12 packets (up to 3 sent at the same time), "
                                        "period min 2000 / median 2000 / max 2000 us"}));
    EXPECT_EQ(starting_with(r.output, "hop sequence:"),
              (std::vector<std::string>{"hop sequence: 77 67 39 7 (4 distinct channels)"}));
}

// Hitec's simulated receiver sends one item a frame from its table: receiver 6 V, 12 V and
// 47 A, fuel 80 % and 3000 rpm, 22 and 25 degrees, 100 m at 2 m/s, 10:30:30 on 2026-12-22,
// heading 180, link quality 42 at -80 dBm. After a second every item has come in once; the GPS
// values are listed after the others.
TEST(AirTool, TelemetryValuesOfTheSimulatedReceiver) {
    if (!PROTOCOL_Info(PROTOCOL_HITEC).cmds) GTEST_SKIP() << "no Hitec module in this build";
    ProgramRun r = air("--protocol Hitec --duration 1000");
    ASSERT_EQ(r.status, 0) << r.output;
    std::vector<std::string> lines = starting_with(r.output, "telemetry:");
    ASSERT_EQ(lines.size(), 1u) << r.output;
    const std::string &t = lines[0];
    const std::string values =
        "telemetry: Volt1=6.00V Volt2=12.0V LQI=42 LRSSI=-80d Temp1=22C Temp2=25C RPM=3000R "
        "Fuel=80% Amps=47.0A Latitude=N ";
    EXPECT_EQ(t.substr(0, values.size()), values);
    for (const char *gps : {" Longitude=E ", " Altitude= 100.000m", " Speed=7.200km/h",
                            " Time=10:30:30 2026-12-22", " Heading=180"}) {
        EXPECT_NE(t.find(gps), std::string::npos) << gps << "\n" << t;
    }
}

TEST(AirTool, JsonLinesCarryTheSame) {
    DataFolder folder(DataFolder::EMPTY);
    folder.write("q.ini", QARO_MODEL);
    ProgramRun r = air("--model q.ini --duration 10 --channel 1=100 --json");
    ASSERT_EQ(r.status, 0) << r.output;
    std::vector<Json> values;
    for (const std::string &line : lines_of(r.output)) {
        Json v = JsonParser(line).parse();
        ASSERT_EQ(v.kind, Json::OBJECT) << line;
        values.push_back(v);
    }
    ASSERT_EQ(values.size(), 1u + 1u + 4u + 1u);  // header, set-up, 4 packets, summary
    const Json &header = values[0];
    EXPECT_EQ(header["type"].text, "header");
    EXPECT_EQ(header["protocol"].text, "QARO");
    EXPECT_EQ(header["module"].text, "CYRF6936");
    EXPECT_EQ(header["duration_us"].number, 10000);
    EXPECT_EQ(header["time_unit"].text, "us");
    EXPECT_NE(header["note"].text.find("one clock millisecond is one microsecond"),
              std::string::npos);

    const Json &setup = values[1];
    EXPECT_EQ(setup["type"].text, "setup");
    EXPECT_EQ(setup["chip"].text, "CYRF6936");
    bool seed = false;
    for (const Json &w : setup["registers"].items) {
        if (w["reg"].text == "CRC_SEED_LSB")
            seed = w["addr"].number == 0x15 && w["data"].text == "01";
    }
    EXPECT_TRUE(seed);

    const char *payloads[] = {
        "8B 40 06 00 00 00 00 00 00 0B 83 08 0C 40 E2 01",
        "8C 00 00 00 00 00 00 00 00 0B 82 08 0C 40 E2 01",
        "8B 40 06 00 00 00 00 00 00 0B 81 08 0C 40 E2 01",
        "8C 00 00 00 00 00 00 00 00 0B 80 08 0C 40 E2 01",
    };
    for (int k = 0; k < 4; k++) {
        const Json &p = values[2 + k];
        EXPECT_EQ(p["type"].text, "packet");
        EXPECT_EQ(p["us"].number, 2400 * (k + 1));
        EXPECT_EQ(p["chip"].text, "CYRF6936");
        EXPECT_EQ(p["channel"].number, 4);
        EXPECT_EQ(p["length"].number, 16);
        EXPECT_EQ(p["payload"].text, payloads[k]);
        EXPECT_EQ(p["writes"].kind, Json::ARRAY);
    }
    const Json &summary = values.back();
    EXPECT_EQ(summary["type"].text, "summary");
    EXPECT_EQ(summary["packets"].number, 4);
    EXPECT_EQ(summary["period_us"]["min"].number, 2400);
    EXPECT_EQ(summary["period_us"]["median"].number, 2400);
    EXPECT_EQ(summary["period_us"]["max"].number, 2400);
    ASSERT_EQ(summary["hops"].items.size(), 1u);
    EXPECT_EQ(summary["hops"].items[0].number, 4);
    EXPECT_EQ(summary["bind_to_data_us"].kind, Json::NULL_VALUE);
    EXPECT_EQ(summary["telemetry"].kind, Json::OBJECT);
}

// Every protocol of the registry runs through the framework alone: its JSON lines parse, the
// packets listed are the ones counted, and it sends or says why not. The protocols known by
// their registry row alone start nothing: each must say so.
TEST(AirTool, EveryProtocolRunsOrSaysWhyNot) {
    const std::vector<std::string> row_only = {"SLT",   "YD717",   "H377",   "HM830", "ESky150",
                                               "ESky",  "BlueFly", "HonTai", "FY326", "MT99XX",
                                               "ASSAN", "Q303",    "GW008",  "DM002", "E012",
                                               "E015",  "NCC1701", "V911S",  "E016H", "V761"};
    int sending = 0;
    for (unsigned p = 1; p < PROTOCOL_COUNT; p++) {
        const ProtocolInfo &info = PROTOCOL_Info(p);
        const std::string name = info.name;
        ProgramRun r = air("--protocol '" + name + "' --duration 200 --json");
        ASSERT_EQ(r.status, 0) << name << "\n" << r.output;
        std::vector<Json> values;
        for (const std::string &line : lines_of(r.output)) {
            values.push_back(JsonParser(line).parse());
            ASSERT_EQ(values.back().kind, Json::OBJECT) << name << "\n" << line;
        }
        ASSERT_GE(values.size(), 2u) << name;
        EXPECT_EQ(values.front()["type"].text, "header") << name;
        EXPECT_EQ(values.front()["protocol"].text, name);
        const Json &summary = values.back();
        ASSERT_EQ(summary["type"].text, "summary") << name;
        size_t packets = 0;
        for (const Json &v : values) packets += v["type"].text == "packet";
        EXPECT_EQ(summary["packets"].number, packets) << name;
        const bool listed_row_only =
            std::find(row_only.begin(), row_only.end(), name) != row_only.end();
        if (!info.cmds) {
            EXPECT_EQ(summary["note"].text,
                      "protocol " + name + " has no module in this build: nothing is sent");
        } else if (listed_row_only) {
            EXPECT_EQ(summary["packets"].number, 0) << name;
            EXPECT_EQ(summary["note"].text,
                      "protocol " + name + " has no packet format in this build: after its " +
                          "start the NRF24L01 is left alone and nothing is sent");
        } else if (packets == 0) {
            EXPECT_EQ(summary["note"].text,
                      "protocol " + name + " sent nothing on the desktop build");
        } else {
            sending++;
            EXPECT_FALSE(summary.has("note")) << name;
            EXPECT_GT(summary["period_us"]["min"].number, 0) << name;
            EXPECT_LE(summary["period_us"]["min"].number, summary["period_us"]["median"].number);
            EXPECT_LE(summary["period_us"]["median"].number, summary["period_us"]["max"].number);
        }
    }
    // Every module of the build that has a packet format sends within 200 ms of air time.
    EXPECT_EQ(sending, PROTOCOL_COUNT - 1 - static_cast<int>(row_only.size()));
}

TEST(AirTool, BadArgumentsGiveOneErrorLine) {
    DataFolder folder(DataFolder::EMPTY);
    folder.write("layout.ini", "[gui-128x64]\nModel=1,2\n");
    const std::string usage =
        "usage: qaro10-air (--protocol NAME | --model FILE) [--duration MS] "
        "[--channel N=PERCENT]... [--bind] [--json]\n";
    struct Case {
        const char *args;
        std::string output;
    };
    const Case cases[] = {
        {"--protocol Nope", "qaro10-air: unknown protocol \"Nope\"\n"},
        {"--protocol", "qaro10-air: --protocol needs a protocol name\n"},
        {"--model missing.ini", "qaro10-air: missing.ini: cannot be read\n"},
        {"--model layout.ini",
         "qaro10-air: layout.ini: not a model file (no name and no [radio] section)\n"},
        {"--protocol QARO --duration -5",
         "qaro10-air: --duration needs a number of milliseconds from 1 to 60000\n"},
        {"--protocol QARO --duration 10s",
         "qaro10-air: --duration needs a number of milliseconds from 1 to 60000\n"},
        {"--protocol QARO --channel 17=5",
         "qaro10-air: --channel needs N=PERCENT with a channel 1 to 16 and -150 to 150\n"},
        {"--protocol QARO --channel 1=151",
         "qaro10-air: --channel needs N=PERCENT with a channel 1 to 16 and -150 to 150\n"},
        {"--protocol QARO --channel 1",
         "qaro10-air: --channel needs N=PERCENT with a channel 1 to 16 and -150 to 150\n"},
        {"--protocol QARO --channel 13=50",
         "qaro10-air: --channel 13: protocol QARO carries 12 channels\n"},
        {"", usage},
        {"--bind", "qaro10-air: give either --protocol NAME or --model FILE\n"},
        {"--protocol QARO --model layout.ini",
         "qaro10-air: give either --protocol NAME or --model FILE\n"},
        {"--protocol QARO --fast",
         "qaro10-air: unknown argument \"--fast\" (qaro10-air --help shows them all)\n"},
    };
    for (const Case &c : cases) {
        ProgramRun r = air(c.args);
        EXPECT_EQ(r.status, 2) << c.args;
        EXPECT_EQ(r.output, c.output) << c.args;
    }
    ProgramRun help = air("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.output, usage);
}
}  // namespace
