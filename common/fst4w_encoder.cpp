// SPDX-License-Identifier: GPL-3.0-or-later
// The FST4W encoder: the WSPR message in the 77-bit family's 50-bit form
// (the standard 28-bit call, the 15-bit locator, 5 bits of power, two zero
// bits), its CRC-24, the systematic (240,74) LDPC code and the frame of five
// sync words around four blocks of 30 Gray-mapped data symbols.
#include "common/fst4w_encoder.h"

#include <algorithm>
#include <bitset>
#include <utility>

namespace exciter {
namespace {

constexpr int sourceBitCount = 50;
constexpr int messageBitCount = sourceBitCount + 24;  // with the CRC
constexpr int codewordBitCount = 240;
constexpr int parityBitCount = codewordBitCount - messageBitCount;
constexpr int dataSymbolCount = codewordBitCount / 2;
constexpr std::uint32_t crcPolynomial = 0x65B;  // x^24 implied: 0x100065B

// The 28-bit call numbers below these offsets belong to special tokens and hashed calls.
constexpr std::uint32_t tokenCount = 2063592;
constexpr std::uint32_t hashCount = 4194304;

constexpr std::array<std::uint8_t, 8> syncA = {0, 1, 3, 2, 1, 0, 2, 3};
constexpr std::array<std::uint8_t, 8> syncB = {2, 3, 1, 0, 3, 2, 0, 1};

// Two code bits, the first the high one, to a tone: 00 0, 01 1, 11 2, 10 3.
constexpr std::array<std::uint8_t, 4> grayTone = {
    0,
    1,
    3,
    2,
};

// The parity part of the generator: row i gives parity bit i as the sum, mod
// 2, of the message bits its 74 leading bits select (message bit 0 is the high
// bit of the first hex digit; the last digit holds two bits, then two zeros).
constexpr const char* generatorRows[parityBitCount] = {
    "de8b3201e3c59f55a14",
    "2e06d352ebc5b74c4fc",
    "2e16d6cf5a725c3244c",
    "84f5587edca6d777de4",
    "e152b1e2b5965093ecc",
    "244b4828a2ccf2b5f58",
    "5fbbaade810e123c730",
    "6b7e92a99a918df3d44",
    "bbcec6a63ab757a7278",
    "f5f3f0b89a21ceccdb0",
    "a248c5f1ec2bc816290",
    "c84bbad839a5fe76d0c",
    "ad724129bbf4c7f4570",
    "91adb56e7623a2575cc",
    "cbe995bdf156df2c9e4",
    "92ff6ea492c08c150e0",
    "c4ddbe5a02f6a933384",
    "d2e9befc131dc483858",
    "68567543d1eebcb080c",
    "21fa61d559f9baf6abc",
    "911c4fbbafc72e3db28",
    "7c0b534af4b7d583d50",
    "12ce371b90ee9dfe72c",
    "15a604148872e251ec4",
    "3a3c9f3eb0e0f96edc0",
    "705919ffb636f96b390",
    "43daaaa8163d6bc2bd4",
    "96e11ea798b74b10e98",
    "811150609c9dee8230c",
    "be713f85ab34380f4b0",
    "5a02c4abaaccb8f24c4",
    "67bdebb8863d04768cc",
    "5a449cd90c3dbdfe844",
    "9c7a54d1c4ef7418b84",
    "cd82fefaaf9cd28cd8c",
    "ca47e847fabb0054a38",
    "f0b30cef6aab9e37f98",
    "d948d912fbcc1708710",
    "cce1a7b355053d98270",
    "4cf227c225a9063dd48",
    "2db92612e9ba1418e24",
    "3d215c04c762c3d6a28",
    "77de65500b5624ceb0c",
    "fd1a1df99ded2fb9d88",
    "2a19392c71438410fb8",
    "a9b486a9d26ed579754",
    "b698d244ac78d97a498",
    "3d7975b74d727a5e704",
    "38094225a2bce0e1940",
    "3d3e58fae40fac342b0",
    "7732e839a066e337714",
    "69356c082b7753a47b0",
    "3e868a55dc403a802ac",
    "a0157a14a6bf7fdbbcc",
    "1ab628e11a7ab4a7c44",
    "9da3a2247d7449052f4",
    "199a8a7b114816b97f4",
    "b1c5cde2542061704cc",
    "432fa8d3a153eafbdc8",
    "c4ece7e400d8a89c448",
    "316ecf74e4b983f007c",
    "6a14fa8e713bb5e8adc",
    "da4b957ded8374e3640",
    "0a804dba7c7e4533300",
    "52c342ed033f86580e0",
    "1667da8d6fcf4272470",
    "da2f7038d550fa88d8c",
    "685bcbab1d9dd2c2a44",
    "4c93008b3156b3636bc",
    "726998d6327ac797c3c",
    "44ece7e400d8a8dc448",
    "01f9add00dfe823a948",
    "dbb95f5ce9e371ad720",
    "fc746ee5c76827a8728",
    "b25408029506467f4b4",
    "9b5c9219e21126b7cf8",
    "39ae9f48ba9d1a24f04",
    "7de2699623eb507f938",
    "b9c6e903ee91dd32934",
    "397510d2c6cb5e81de8",
    "20157a14aebf7fdbbec",
    "067f76ea5817a465980",
    "9248f3cea0869feb994",
    "23cde2678004ebe5f80",
    "5b81fe6848f58e3cfa8",
    "a9099ace96bff092904",
    "4afa4b0802b33215438",
    "f4f740396b030360858",
    "fc613f77a35ee1163b8",
    "1a4dc27d7e8cc835ff4",
    "e9b056f153b39def7ec",
    "b62eb777a2f953c7efc",
    "388ae4de514b62d238c",
    "891529af40e85317160",
    "474f1afeb724dbd2ba8",
    "11d70880fd88fdd307c",
    "29f26a3acb76e6a517c",
    "df3e902ff9cadcf776c",
    "e3c42da8445965c09f0",
    "ce277a6aeccc316dc58",
    "4d7841fb71543abd9b8",
    "e63230d2d465fb44750",
    "b6e11fa798b74b14e98",
    "05f189d37c5616547b4",
    "ebdb51a81d1e883baa8",
    "bf5bc736663bcd53ae0",
    "2f8d1cc0936142c08fc",
    "436b22fc36d917b6928",
    "044b482822ccf2b5f58",
    "37b2e839a066e3b7714",
    "2a9b4b765c581f0c51c",
    "10a7d44cecf8e6628dc",
    "ad95f02df6d5502dd4c",
    "bbd34f8afd63deaf564",
    "cabddfeb01fce632788",
    "66b57babeedd6124114",
    "7813e0454fbd462be8c",
    "b6105ed6f01ea621d04",
    "9f68bbcec679d1c088c",
    "673da96e414fc7a0f40",
    "5568adb935e11084abc",
    "f6dd308de5e5c4f6fb0",
    "3b49e80d40ae596c7b4",
    "a3cde2478004ebe5f80",
    "dd8e4f309e919d5ed94",
    "5a4020d387757d7bc28",
    "64f9e02ae32362a255c",
    "630d5942d392334b0dc",
    "0bd7e9f4229b2dee210",
    "bca549a9467d3a2550c",
    "2fef7b1f578c5e28d04",
    "f35e0fdda1be4b3b35c",
    "69ed575e7cc537d2394",
    "7dfdcfbfd5ef3093680",
    "b3b2921af97f251d328",
    "5622d0fe90363522364",
    "fcd4fc7fa04a69d2ac4",
    "1119ea451502ed9ab34",
    "970ee777ec969a41754",
    "688d14f8afec76783dc",
    "4d0b8a1028578407420",
    "d3d2138d9fa268da3e8",
    "df1bdbff898e006394c",
    "8ac478a916bb0b77684",
    "93881997428e2c17a94",
    "4aa510e746245e90c08",
    "e00cb8543f85a5d58b8",
    "9100d8eb74031073044",
    "38710e4235bd1e4003c",
    "6aef311cac4c4dccfd4",
    "58430f577f51c36b3e0",
    "12082fa5d4268a95b4c",
    "7a7435a0aca071e64d0",
    "cd8250ebadc95de15b0",
    "debad40c852e99d64dc",
    "4e6caa5e7c86efef748",
    "a5d4cbb97e726e3c580",
    "7e3a0a2c73ef8553640",
    "b60bfc2fd2bd8f530dc",
    "32dbef097a5f84b0318",
    "4cc7c1cf434300be380",
    "896840945be8eabf7f0",
    "36c9b10ec694819a0a0",
    "349f46a799ef95a47c8",
    "9bdcd4ce2563e560b74",
    "b19fcd7111a335c52ec",
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return c >= 'A' && c <= 'Z'; }

int hexValue(char c) { return c <= '9' ? c - '0' : c - 'a' + 10; }

bool generatorBit(int row, int column) {
    return (hexValue(generatorRows[row][column / 4]) >> (3 - column % 4)) & 1;
}

// A call WSPR packs, as a standard call of the 77-bit family: the digit of
// the call area third, a one-character prefix padded with a space in front.
std::optional<std::uint32_t> packCall(const std::string& call, std::string& error) {
    const std::size_t area = call.size() >= 2 && isDigit(call[1]) && (call.size() < 3 || !isDigit(call[2])) ? 1 : 2;
    if (call.size() < 3 || std::none_of(call.begin(), call.begin() + static_cast<std::ptrdiff_t>(area), isLetter)) {
        error = "call " + call + " does not pack in FST4W: it needs three characters or more and a letter before its digit";
        return std::nullopt;
    }
    std::string six = area == 1 ? " " + call : call;
    six.resize(6, ' ');
    auto first = [](char c) -> std::uint32_t { return c == ' ' ? 0 : isDigit(c) ? 1 + (c - '0') : 11 + (c - 'A'); };
    auto second = [](char c) -> std::uint32_t { return isDigit(c) ? c - '0' : 10 + (c - 'A'); };
    auto suffix = [](char c) -> std::uint32_t { return c == ' ' ? 0 : 1 + (c - 'A'); };
    std::uint32_t n = first(six[0]);
    n = n * 36 + second(six[1]);
    n = n * 10 + static_cast<std::uint32_t>(six[2] - '0');
    for (int i = 3; i < 6; ++i) n = n * 27 + suffix(six[i]);
    return n + tokenCount + hashCount;
}

}  // namespace

// WSPR's refusals say the mode they are made in: the operator of an FST4W
// preset is told of FST4W.
WsprParse parseFst4wMessage(std::string_view text) {
    WsprParse parse = parseWsprMessage(text);
    for (const auto& [wspr, fst4w] : {std::pair<std::string_view, std::string_view>{"a WSPR message", "an FST4W message"},
                                     {"a WSPR power", "an FST4W power"}})
        if (const std::size_t at = parse.error.find(wspr); at != std::string::npos)
            parse.error.replace(at, wspr.size(), fst4w);
    if (!parse.message) return parse;
    if (WsprPacking packing = packFst4w(*parse.message); !packing.bits) return {std::nullopt, packing.error};
    return parse;
}

WsprPacking packFst4w(const WsprMessage& message) {
    WsprPacking wspr = packWspr(message);  // WSPR's checks of call, locator and power
    if (!wspr.bits) return wspr;
    std::string error;
    std::optional<std::uint32_t> call = packCall(upperCaseAscii(message.call), error);
    if (!call) return {std::nullopt, error};
    const std::string locator = upperCaseAscii(message.locator);
    const std::uint64_t grid = static_cast<std::uint64_t>(locator[0] - 'A') * 1800 + (locator[1] - 'A') * 100 +
                               (locator[2] - '0') * 10 + (locator[3] - '0');
    const std::uint64_t power = static_cast<std::uint64_t>(3 * message.powerDbm + 5) / 10;  // 0.3 x dBm, rounded
    return {(std::uint64_t{*call} << 22) | (grid << 7) | (power << 2), {}};
}

std::uint32_t fst4wCrc24(std::uint64_t sourceBits) {
    // Long division of the bits followed by 24 zeros.
    std::uint32_t reg = 0;
    for (int i = 0; i < messageBitCount; ++i) {
        const std::uint32_t in = i < sourceBitCount ? (sourceBits >> (sourceBitCount - 1 - i)) & 1u : 0u;
        const bool top = (reg >> 23) & 1u;
        reg = ((reg << 1) | in) & 0xFFFFFFu;
        if (top) reg ^= crcPolynomial;
    }
    return reg;
}

Fst4wEncoding encodeFst4w(const WsprMessage& message) {
    WsprPacking packing = packFst4w(message);
    if (!packing.bits) return {std::nullopt, packing.error};

    std::bitset<codewordBitCount> code;
    const std::uint32_t crc = fst4wCrc24(*packing.bits);
    for (int i = 0; i < sourceBitCount; ++i) code[i] = (*packing.bits >> (sourceBitCount - 1 - i)) & 1u;
    for (int i = 0; i < 24; ++i) code[sourceBitCount + i] = (crc >> (23 - i)) & 1u;
    for (int row = 0; row < parityBitCount; ++row) {
        bool parity = false;
        for (int column = 0; column < messageBitCount; ++column) parity ^= code[column] && generatorBit(row, column);
        code[messageBitCount + row] = parity;
    }

    // sync A, 30 data, sync B, 30 data, sync A, 30 data, sync B, 30 data, sync A
    Fst4wSymbols symbols{};
    int at = 0, data = 0;
    for (int block = 0; block < 5; ++block) {
        const auto& sync = block % 2 == 0 ? syncA : syncB;
        at = std::copy(sync.begin(), sync.end(), symbols.begin() + at) - symbols.begin();
        for (int i = 0; block < 4 && i < dataSymbolCount / 4; ++i, ++data)
            symbols[at++] = grayTone[2 * code[2 * data] + code[2 * data + 1]];
    }
    return {symbols, {}};
}

}  // namespace exciter
