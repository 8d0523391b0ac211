#pragma once
// Texts that the about and splash pages share.

constexpr const char *FIRMWARE_VERSION = "emu_qaro10-v5.0.0-2019-08-26";
constexpr const char *PROJECT_ADDRESS = "qaro10.example.org";
