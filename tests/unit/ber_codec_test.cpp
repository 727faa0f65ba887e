// The SNMPv1 codec: what goes on the wire, and what an answer turns into.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>

#include "answer_datagrams.h"
#include "malformed_datagrams.h"
#include "snmp/ber.h"
#include "snmp/ber_encoder.h"
#include "snmp/message.h"
#include "snmp_fixtures.h"

namespace dravenix::test {
namespace {

using snmp::BerEncoder;
using snmp::BerWriter;
using snmp::SnmpOid;
using snmp::SnmpRequest;

constexpr const char* kSysName = "1.3.6.1.2.1.1.5.0";

// Hex of `expected` in the form ToHex writes, so tables may use any case.
std::string Canonical(const char* hex) { return ToHex(FromHex(hex)); }

// The encoded message; empty when Encode fails.
Bytes Encoded(SnmpRequest& request) {
  // Encode returns 0 on success and sets `size` to the bytes written; any other result gives an
  // empty vector, so a failed encoding differs from any expected hex.
  uint8_t buffer[SnmpRequest::kBufferSize];
  uint16_t size = 0;
  if (BerEncoder().Encode(request, buffer, size) != 0) return {};
  return Bytes(buffer, buffer + size);
}

// ---- Encoding ----

TEST(BerWriterTest, ObjectIdentifiers) {
  const struct {
    const char* dotted;
    const char* hex;
  } cases[] = {
      {"1.3.6.1.2.1.1.5.0", "06 08 2B 06 01 02 01 01 05 00"},
      {"1.3.127.128", "06 04 2B 7F 81 00"},
      {"1.3.200", "06 03 2B 81 48"},
      {"1.3.16384", "06 04 2B 81 80 00"},
      {"1.3.4294967295", "06 06 2B 8F FF FF FF 7F"},
      {"0.0", "06 01 00"},
      {"1.39", "06 01 4F"},
      {"2.999.3", "06 03 88 37 03"},  // 2 * 40 + 999 = 1079 takes two bytes
  };
  // The first two arcs share one byte as 40 * first + second, so 1.3 is 43 = 0x2B; later arcs are
  // base 128 with the high bit on every byte but the last, so 200 = 1 * 128 + 72 is 81 48.
  for (const auto& c : cases) {
    uint8_t buffer[32];
    BerWriter w(buffer, sizeof buffer);
    ASSERT_TRUE(w.PutOid(SnmpOid::FromDotted(c.dotted))) << c.dotted;
    EXPECT_EQ(ToHex(buffer, w.Size()), Canonical(c.hex)) << c.dotted;
  }
}

// Content over 255 bytes takes the 0x82 length form.
TEST(BerWriterTest, LongObjectIdentifier) {
  std::string dotted = "1.3";
  // Each 16384 is 128^2, written 81 80 00; with 2B for 1.3 the content is 379 bytes, and the tag
  // plus 82 01 7B make the 4 header bytes checked below.
  for (int i = 0; i < 126; ++i) dotted += ".16384";  // 3 bytes each: 1 + 378 = 379 = 0x17B
  uint8_t buffer[400];
  BerWriter w(buffer, sizeof buffer);
  ASSERT_TRUE(w.PutOid(SnmpOid::FromDotted(dotted.c_str())));
  ASSERT_EQ(w.Size(), 4u + 379u);
  EXPECT_EQ(ToHex(buffer, 8), Canonical("06 82 01 7B 2B 81 80 00"));
}

TEST(BerWriterTest, IntegersUseTheFewestBytes) {
  const struct {
    int32_t value;
    const char* hex;
  } cases[] = {
      {200, "02 02 00 C8"},      {0, "02 01 00"},           {-1, "02 01 FF"},
      {127, "02 01 7F"},         {128, "02 02 00 80"},      {-128, "02 01 80"},
      {-129, "02 02 FF 7F"},     {65535, "02 03 00 FF FF"}, {-8388608, "02 03 80 00 00"},
      {8388608, "02 04 00 80 00 00"},
      {static_cast<int32_t>(0x80000000u), "02 04 80 00 00 00"},
  };
  // Two's complement in as few bytes as keep the sign: 128 needs 00 80 because 80 alone reads as
  // -128. IntegerSize counts the whole element, tag and length included, so 3 for 0.
  for (const auto& c : cases) {
    uint8_t buffer[8];
    BerWriter w(buffer, sizeof buffer);
    w.PutInteger(0x02, c.value);
    EXPECT_EQ(ToHex(buffer, w.Size()), Canonical(c.hex)) << c.value;
    EXPECT_EQ(w.Size(), BerWriter::IntegerSize(c.value)) << c.value;
  }
}

TEST(BerWriterTest, Lengths) {
  const struct {
    uint16_t length;
    const char* hex;
  } cases[] = {
      {0, "00"}, {127, "7F"}, {128, "81 80"}, {200, "81 C8"}, {255, "81 FF"}, {256, "82 01 00"},
      {300, "82 01 2C"},
  };
  // Below 128 the length is one byte; 128 to 255 take 81 and one byte; 256 and up take 82 and two
  // bytes, so 300 = 0x012C is 82 01 2C.
  for (const auto& c : cases) {
    uint8_t buffer[4];
    BerWriter w(buffer, sizeof buffer);
    w.PutLength(c.length);
    EXPECT_EQ(ToHex(buffer, w.Size()), Canonical(c.hex)) << c.length;
    EXPECT_EQ(w.Size(), BerWriter::LengthFieldSize(c.length)) << c.length;
  }
}

TEST(BerEncoderTest, GetRequestForSysName) {
  SnmpRequest request;
  request.SetHeader("quidam", snmp::kPduGetRequest, snmp::SNMP_TRANSPORT_IP, 200);
  const VarbindRecord record = Record(kSysName, DRAVENIX_TAG_NULL);
  ASSERT_EQ(request.AddVarbinds(&record, 1), 1);
  // SetHeader was given 200, but the id encoded is 00 C9 = 201: the value set last is what goes
  // out.
  request.requestId = 201;
  request.varbindCount = 1;
  // The bytes read: a sequence of 0x27 bytes, version 0, the six-byte community, GetRequest A0, id
  // 201, error status and index 0, then one varbind of sysName with NULL.
  EXPECT_EQ(ToHex(Encoded(request)),
            Canonical("30 27 02 01 00 04 06 71 75 69 64 61 6D A0 1A 02 02 00 C9 02 01 00 02 01 00"
                      " 30 0E 30 0C 06 08 2B 06 01 02 01 01 05 00 05 00"));
}

// Each kind a caller may send: the value element that ends the message.
TEST(BerEncoderTest, ValuesFromRecords) {
  // IpAddress records take either 4 raw bytes or dotted text; the fifth-part case shows that only
  // the first four parts reach the wire.
  const struct {
    const char* name;
    VarbindRecord record;
    const char* value;
  } cases[] = {
      {"integer", Record(kSysName, DRAVENIX_TAG_INTEGER, 200), "02 02 00 C8"},
      {"integer 0x80000000", Record(kSysName, DRAVENIX_TAG_INTEGER, 0x80000000u),
       "02 04 80 00 00 00"},
      {"counter", Record(kSysName, DRAVENIX_TAG_COUNTER, 65535), "41 03 00 FF FF"},
      {"octet string", Record(kSysName, DRAVENIX_TAG_OCTET_STRING, 3, "abcdef"), "04 03 61 62 63"},
      {"null", Record(kSysName, DRAVENIX_TAG_NULL, 7, "ignored"), "05 00"},
      {"object identifier", Record(kSysName, DRAVENIX_TAG_OBJECT_ID, 0, "1.3.6.1.4.1.200"),
       "06 07 2B 06 01 04 01 81 48"},
      {"ip address as 4 raw bytes", Record(kSysName, DRAVENIX_TAG_IP_ADDRESS, 4, "\xC0\xA8\x01\x02"),
       "40 04 C0 A8 01 02"},
      {"ip address text", Record(kSysName, DRAVENIX_TAG_IP_ADDRESS, 8, "10.0.0.1"),
       "40 04 0A 00 00 01"},
      {"ip address text with a fifth part", Record(kSysName, DRAVENIX_TAG_IP_ADDRESS, 10, "10.0.0.1.5"),
       "40 04 0A 00 00 01"},
  };
  // Only the message's tail is compared, since the value element ends it. The record's length
  // picks how many value bytes count, so an octet string of length 3 from "abcdef" sends abc, and
  // NULL drops both its length and its value.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto request = Request({c.record}, snmp::kPduSetRequest);
    const Bytes message = Encoded(*request);
    const Bytes value = FromHex(c.value);
    ASSERT_GE(message.size(), value.size());
    EXPECT_EQ(ToHex(Bytes(message.end() - static_cast<std::ptrdiff_t>(value.size()), message.end())),
              ToHex(value))
        << ToHex(message);
    // The lengths around the value agree with it: the message reads back.
    EXPECT_EQ(DecodeExact(*request, message), 0);
  }
}

// Octet strings of 200 and 250 bytes push every enclosing length into the
// 0x81 and 0x82 forms.
TEST(BerEncoderTest, LongFormLengthsAroundALongOctetString) {
  const struct {
    uint16_t octets;
    const char* head;  // the message up to the octet string's bytes
  } cases[] = {
      {200,
       "30 81 F3 02 01 00 04 06 71 75 69 64 61 6D A3 81 E5 02 02 00 C9 02 01 00 02 01 00"
       " 30 81 D8 30 81 D5 06 08 2B 06 01 02 01 01 05 00 04 81 C8"},
      {250,
       "30 82 01 28 02 01 00 04 06 71 75 69 64 61 6D A3 82 01 19 02 02 00 C9 02 01 00 02 01 00"
       " 30 82 01 0B 30 82 01 07 06 08 2B 06 01 02 01 01 05 00 04 81 FA"},
  };
  // Worked for 200: octet header 04 81 C8, varbind 10 + 3 + 200 = 213 (81 D5), list 216 (81 D8),
  // SetRequest A3 of 229 (81 E5), message 243 (81 F3). At 250 the varbind reaches 263 and takes 82
  // 01 07.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.octets);
    const std::string text(c.octets, 'x');
    auto request = Request({Record(kSysName, DRAVENIX_TAG_OCTET_STRING, c.octets, text.c_str())},
                           snmp::kPduSetRequest);
    // The head expects id 00 C9, so 201 is set here.
    request->requestId = 201;
    const Bytes head = FromHex(c.head);
    const Bytes message = Encoded(*request);
    ASSERT_EQ(message.size(), head.size() + c.octets);
    EXPECT_EQ(ToHex(message.data(), head.size()), ToHex(head));
    EXPECT_EQ(std::string(message.begin() + static_cast<std::ptrdiff_t>(head.size()), message.end()),
              text);
  }
}

// A varbind's encoding is kept from FromRecord; a value changed in place
// afterwards is still what goes out.
TEST(BerEncoderTest, ValueChangedAfterFromRecordIsSent) {
  auto request = Request({Record(kSysName, DRAVENIX_TAG_INTEGER, 200)}, snmp::kPduSetRequest);
  // 70000 = 0x011170, three bytes. The encoder reads requestInteger and requestType when Encode
  // runs, so first the new integer and then the Counter tag 41 appear.
  request->varbinds[0]->requestInteger = 70000;
  Bytes message = Encoded(*request);
  EXPECT_EQ(ToHex(Bytes(message.end() - 5, message.end())), Canonical("02 03 01 11 70"));
  request->varbinds[0]->requestType = DRAVENIX_TAG_COUNTER;
  message = Encoded(*request);
  EXPECT_EQ(ToHex(Bytes(message.end() - 5, message.end())), Canonical("41 03 01 11 70"));
  EXPECT_EQ(DecodeExact(*request, message), 0);
}

// One sub-identifier, or first arcs that X.690 cannot put in one: the codec's failure.
TEST(BerEncoderTest, IdentifiersThatCannotBeSent) {
  // The cases: a single arc, an empty name, an OID value of one arc, first arc 3, and a second arc
  // of 40 under first arc 0 or 1, which would collide with the next first arc in the 40 * first +
  // second byte.
  for (const VarbindRecord& record : {Record("1", DRAVENIX_TAG_NULL), Record("", DRAVENIX_TAG_NULL),
                                      Record(kSysName, DRAVENIX_TAG_OBJECT_ID, 0, "1"),
                                      Record("3.1", DRAVENIX_TAG_NULL), Record("1.40.1", DRAVENIX_TAG_NULL),
                                      Record(kSysName, DRAVENIX_TAG_OBJECT_ID, 0, "0.40")}) {
    SCOPED_TRACE(std::string(record.oid) + " = " + reinterpret_cast<const char*>(record.value));
    auto request = Request({record});
    uint8_t buffer[SnmpRequest::kBufferSize];
    uint16_t size = 0;
    EXPECT_EQ(BerEncoder().Encode(*request, buffer, size), snmp::kCodecFailed);
  }
}

// ---- Decoding ----

constexpr uint32_t kUntouchedLength = 99;
// A record pre-filled with these shows which cases leave value and length alone: a NULL value,
// Gauge and TimeTicks set only the type.
constexpr const char* kUntouchedValue = "untouched";

// One answer entry decoded into one varbind and converted back to a record
// that held kUntouchedValue/kUntouchedLength before.
TEST(BerDecoderTest, AnswerEntriesToRecords) {
  // For integer kinds the value comes back in `length` and `value` becomes empty, so -1 reads as
  // length 0xFFFFFFFF; IpAddress and OID values come back as dotted text with its length.
  const struct {
    const char* name;
    uint32_t sentType;
    const char* valueHex;
    const char* nameHex;  // nullptr: sysName.0
    uint32_t type;
    const char* oid;
    const char* value;
    uint32_t length;
  } cases[] = {
      {"octet string into NULL", DRAVENIX_TAG_NULL, "04 03 61 62 63", nullptr, 0x04, kSysName, "abc", 3},
      {"ip address into NULL", DRAVENIX_TAG_NULL, "40 04 C0 A8 00 01", nullptr, 0x40, kSysName,
       "192.168.0.1", 11},
      {"integer FF is -1", DRAVENIX_TAG_NULL, "02 01 FF", nullptr, 0x02, kSysName, "", 0xFFFFFFFFu},
      {"counter 81 00 is signed", DRAVENIX_TAG_NULL, "41 02 81 00", nullptr, 0x41, kSysName, "",
       static_cast<uint32_t>(-32512)},
      {"integer into INTEGER", DRAVENIX_TAG_INTEGER, "02 02 01 00", nullptr, 0x02, kSysName, "", 256},
      {"empty octet string", DRAVENIX_TAG_OCTET_STRING, "04 00", nullptr, 0x04, kSysName, "", 0},
      {"oid value 2B", DRAVENIX_TAG_NULL, "06 01 2B", nullptr, 0x06, kSysName, "1.3", 3},
      {"oid value keeps 32-bit sub-identifiers", DRAVENIX_TAG_NULL, "06 06 2B 06 01 84 80 00",
       nullptr, 0x06, kSysName, "1.3.6.1.65536", 13},
      {"oid value sub-identifiers are unsigned", DRAVENIX_TAG_NULL, "06 08 2B 06 01 8F FF FF FF 7F",
       nullptr, 0x06, kSysName, "1.3.6.1.4294967295", 18},
      {"oid value zeroDotZero", DRAVENIX_TAG_NULL, "06 01 00", nullptr, 0x06, kSysName, "0.0", 3},
      {"oid value under first arc 2", DRAVENIX_TAG_NULL, "06 03 88 37 01", nullptr, 0x06, kSysName,
       "2.999.1", 7},
      {"counter of 5 bytes is unsigned 32-bit", DRAVENIX_TAG_NULL, "41 05 00 80 00 00 00", nullptr,
       0x41, kSysName, "", 0x80000000u},
      {"counter FFFFFFFF", DRAVENIX_TAG_NULL, "41 05 00 FF FF FF FF", nullptr, 0x41, kSysName, "",
       0xFFFFFFFFu},
      {"name 2B", DRAVENIX_TAG_NULL, "05 00", "2B", 0x05, "1.3", kUntouchedValue, kUntouchedLength},
      {"gauge is type only", DRAVENIX_TAG_NULL, "42 02 01 00", nullptr, 0x42, kSysName,
       kUntouchedValue, kUntouchedLength},
      {"timeticks is type only", DRAVENIX_TAG_NULL, "43 04 7F FF FF FF", nullptr, 0x43, kSysName,
       kUntouchedValue, kUntouchedLength},
  };
  // A short Counter keeps the signed reading: 81 00 is 0x8100 - 0x10000 = -32512.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto request = Request({Record(kSysName, c.sentType)});
    // Entry puts the value under sysName unless the case names another; most cases sent NULL, into
    // which any kind decodes.
    ASSERT_EQ(DecodeExact(*request, Response(Entry(c.valueHex, c.nameHex ? c.nameHex : kSysNameOid))),
              0);
    // Filled with the sentinel first, so the expectations see exactly what GetVarbinds overwrote.
    VarbindRecord out = Record("", 0, kUntouchedLength, kUntouchedValue);
    ASSERT_EQ(request->GetVarbinds(&out, 1), 0);
    EXPECT_EQ(out.type, c.type);
    EXPECT_STREQ(out.oid, c.oid);
    EXPECT_STREQ(reinterpret_cast<const char*>(out.value), c.value);
    EXPECT_EQ(out.length, c.length);
  }
}

TEST(BerDecoderTest, HeaderIntegersAreUnsigned) {
  auto request = SysNameRequest();
  // Request id and error status are both 02 01 FF; read as unsigned they are 255, not -1, and the
  // A2 tag gives PDU type 2.
  ASSERT_EQ(DecodeExact(*request,
                        FromHex("30 26 02 01 00 04 06 71 75 69 64 61 6D A2 19 02 01 FF 02 01 FF"
                                " 02 01 00 30 0E 30 0C 06 08 2B 06 01 02 01 01 05 00 05 00")),
            0);
  EXPECT_EQ(request->responseRequestId, 255);
  EXPECT_EQ(request->errorStatus, 255);
  EXPECT_EQ(request->responsePduType, 2);
}

// Well-formed answers that do not fit the message model or the varbind they
// were sent into.
TEST(BerDecoderTest, RejectedAnswerEntries) {
  const struct {
    const char* name;
    uint32_t sentType;
    const char* valueHex;
    const char* nameHex;
  } cases[] = {
      {"sub-identifier over 32 bits", DRAVENIX_TAG_NULL, "05 00", "2B 90 80 80 80 80 00"},
      {"timeticks of 5 bytes over 32 bits", DRAVENIX_TAG_NULL, "43 05 01 00 00 00 00", nullptr},
      {"counter of 2^32", DRAVENIX_TAG_NULL, "41 06 00 01 00 00 00 00", nullptr},
      {"integer of 2^31", DRAVENIX_TAG_NULL, "02 05 00 80 00 00 00", nullptr},
      {"integer below -2^31", DRAVENIX_TAG_NULL, "02 05 FF 7F FF FF FF", nullptr},
      {"oid value with an unfinished first sub-identifier", DRAVENIX_TAG_NULL, "06 01 81", nullptr},
      {"counter of 0 bytes", DRAVENIX_TAG_NULL, "41 00", nullptr},
      {"octet string into INTEGER", DRAVENIX_TAG_INTEGER, "04 03 61 62 63", nullptr},
      {"ip address into INTEGER", DRAVENIX_TAG_INTEGER, "40 04 0A 00 00 01", nullptr},
      {"oid value into OCTET STRING", DRAVENIX_TAG_OCTET_STRING, "06 01 2B", nullptr},
  };
  // A varbind sent as NULL takes any kind, but INTEGER and OCTET STRING take only their own, and
  // values past 32 bits fail: 00 80 00 00 00 is 2^31, one above the largest INTEGER.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto request = Request({Record(kSysName, c.sentType)});
    EXPECT_EQ(DecodeExact(*request, Response(Entry(c.valueHex, c.nameHex ? c.nameHex : kSysNameOid))),
              snmp::kCodecFailed);
  }
}

// Counter, Gauge and TimeTicks of 2^31 and above come in 5 bytes with a
// leading 00; shorter forms keep the signed reading; bytes that only repeat
// the sign do not count.
TEST(BerDecoderTest, UnsignedKindsReadTheirWholeRange) {
  const struct {
    const char* valueHex;
    uint32_t value;
  } cases[] = {
      {"41 05 00 80 00 00 00", 0x80000000u}, {"42 05 00 FF FF FF FE", 0xFFFFFFFEu},
      {"43 05 00 DE AD BE EF", 0xDEADBEEFu}, {"43 05 00 00 00 00 07", 7u},
      {"42 04 7F FF FF FF", 0x7FFFFFFFu},    {"41 01 80", 0xFFFFFF80u},
      {"41 06 00 00 80 00 00 00", 0x80000000u},  // padded with a redundant 00
      {"02 05 FF 80 00 00 00", 0x80000000u},     // INTEGER -2^31, padded with FF
      {"02 08 00 00 00 00 00 00 00 2A", 42u},    {"02 02 FF 80", 0xFFFFFF80u},
  };
  // Leading 00 or FF bytes that only repeat the sign are dropped, so 02 08 with seven 00 then 2A
  // still reads 42, and 41 01 80 stays -128, shown here as 0xFFFFFF80.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.valueHex);
    auto request = SysNameRequest();
    ASSERT_EQ(DecodeExact(*request, Response(Entry(c.valueHex))), 0);
    EXPECT_EQ(static_cast<uint32_t>(request->varbinds[0]->responseInteger), c.value);
  }
}

// A received name is read the same whether it repeats the name sent (which
// the decoder may take as it stands) or not: both request names are tried.
TEST(BerDecoderTest, ReceivedNames) {
  std::string longest = "1.3";
  std::string longestHex = "2B";  // the first two in one byte
  // 1.3 plus 126 more gives 128 sub-identifiers, which decode; the case with one more is expected
  // to fail.
  for (int i = 0; i < 126; ++i) {  // 128 sub-identifiers in all
    longest += ".1";
    longestHex += " 01";
  }
  const struct {
    std::string dotted;
    std::string hex;
    bool decodes;
  } cases[] = {
      {kSysName, std::string(kSysNameOid), true},
      {"1.3", "2B", true},
      {"1.3.6.1.4.1.2147483647", "2B 06 01 04 01 87 FF FF FF 7F", true},
      {longest, longestHex, true},
      {longest + ".1", longestHex + " 01", false},
      {"1.4.1", "2C 01", true},
      {"0.0", "00", true},
      {"2.999.3", "88 37 03", true},
  };
  for (const auto& c : cases) {
    // Each name is tried against a request for sysName and one for the name itself, so a match
    // with the sent name and a mismatch must give the same text.
    for (const std::string& sent : {std::string(kSysName), c.dotted}) {
      SCOPED_TRACE(c.dotted + " sent as " + sent);
      auto request = Request({Record(sent.c_str(), DRAVENIX_TAG_NULL)});
      const int result = DecodeExact(*request, Response(Entry("05 00", c.hex)));
      if (!c.decodes) {
        EXPECT_EQ(result, snmp::kCodecFailed);
        continue;
      }
      ASSERT_EQ(result, 0);
      EXPECT_EQ(request->varbinds[0]->OidText(0), c.dotted);
    }
  }
}

// Each answer sets the name anew, also when one repeats the name sent after
// one that did not.
TEST(BerDecoderTest, ReceivedNameFollowsEachAnswer) {
  auto request = SysNameRequest();
  // The last name is sysName without its final 0, a prefix of the sent name, and must still
  // replace it.
  for (const char* nameHex : {"2B 06 01 02 01 01 05 00", "2B 06 01 02 01 01 06 00",
                              "2B 06 01 02 01 01 05 00", "2B 06 01 02 01 01 05"}) {
    ASSERT_EQ(DecodeExact(*request, Response(Entry("05 00", nameHex))), 0);
    const Bytes sent = FromHex(nameHex);
    std::string dotted = "1.3";
    // Every byte here is below 0x80, so each is one sub-identifier and the dotted text can be
    // built byte by byte after the leading 2B.
    for (size_t i = 1; i < sent.size(); ++i) dotted += "." + std::to_string(sent[i]);
    EXPECT_EQ(request->varbinds[0]->OidText(0), dotted);
  }
}

TEST(BerDecoderTest, UnknownValueTagIsSkippedByItsLength) {
  auto request = Request({Record(kSysName, DRAVENIX_TAG_NULL), Record(kSysName, DRAVENIX_TAG_NULL)});
  // Tag 80 is no kind the codec reads: its three bytes are skipped by their length so the next
  // entry still decodes, and the first record reports type 0x80.
  const Bytes answer =
      Response(Concat({Entry("80 03 AA BB CC"), Entry("04 02 6F 6B", "2B 06 01 02 01 01 06 00")}));
  ASSERT_EQ(DecodeExact(*request, answer), 0);
  VarbindRecord out[2] = {};
  ASSERT_EQ(request->GetVarbinds(out, 2), 0);
  EXPECT_EQ(out[0].type, 0x80u);
  EXPECT_STREQ(out[1].oid, "1.3.6.1.2.1.1.6.0");
  EXPECT_STREQ(reinterpret_cast<const char*>(out[1].value), "ok");
}

// A 300-byte answer keeps its true length for the request's checks, while
// the record gets no more than its value field holds.
TEST(BerDecoderTest, OverlongOctetsStayInsideTheRecord) {
  for (uint8_t tag : {uint8_t{0x04}, uint8_t{0x40}}) {
    SCOPED_TRACE(static_cast<int>(tag));
    auto request = SysNameRequest();
    ASSERT_EQ(DecodeExact(*request, Response(Entry(Tlv(tag, Bytes(300, 'x'))))), 0);
    // The decoded varbind keeps all 300 bytes; the record gets at most 255, with a NUL after them.
    EXPECT_EQ(request->varbinds[0]->responseOctets->length, 300);

    VarbindRecord out{};
    ASSERT_EQ(request->GetVarbinds(&out, 1), 0);
    ASSERT_LE(out.length, 255u);
    EXPECT_EQ(out.value[out.length], 0);
    const std::string value(reinterpret_cast<const char*>(out.value), out.length);
    if (tag == 0x04) {
      EXPECT_EQ(value, std::string(255, 'x'));
    } else {
      // For IpAddress the record holds dotted text of the bytes, and 'x' is 120, so it starts
      // 120.120.
      EXPECT_EQ(value.substr(0, 8), "120.120.");
    }
  }
}

TEST(BerDecoderTest, ValidAnswersDecode) {
  for (const NamedDatagram& d : kValidAnswers) {
    auto request = SysNameRequest();
    EXPECT_EQ(DecodeExact(*request, FromHex(d.hex)), 0) << d.name;
  }
}

// An answer's community says nothing about the next request: the request
// keeps its own, whatever community a device answered with.
TEST(BerDecoderTest, TheRequestKeepsItsOwnCommunity) {
  auto request = SysNameRequest();
  request->SetHeader("public", snmp::kPduGetRequest, snmp::SNMP_TRANSPORT_IP, 201);
  request->varbindCount = 1;
  const Bytes before = Encoded(*request);
  // The request was built with "public"; after decoding an answer in "quidam" and PrepareToSend,
  // the encoding must match the one taken before, byte for byte.
  ASSERT_EQ(DecodeExact(*request, FromHex(kValidAnswers[0].hex)), 0);  // answered with "quidam"
  request->PrepareToSend();
  EXPECT_EQ(ToHex(Encoded(*request)), ToHex(before));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(request->community.data.data()), request->community.length),
            "public");
}

TEST(BerDecoderTest, MalformedDatagramsFail) {
  for (const NamedDatagram& d : kMalformedDatagrams) {
    auto request = SysNameRequest();
    EXPECT_EQ(DecodeExact(*request, FromHex(d.hex)), snmp::kCodecFailed) << d.name;
  }
}

// An agent's genErr is an answer that decodes; a datagram that does not
// decode is the codec's failure, a number no error status takes.
TEST(BerDecoderTest, TheCodecsFailureIsNotAnAgentsGenErr) {
  auto request = SysNameRequest();
  // A genErr answer still decodes with result 0, and the agent's status is left in errorStatus.
  ASSERT_EQ(DecodeExact(*request, Response(Entry("05 00"), 201, DRAVENIX_SNMP_GEN_ERR)), 0);
  EXPECT_EQ(request->errorStatus, DRAVENIX_SNMP_GEN_ERR);
  auto broken = SysNameRequest();
  // A datagram cut after four bytes cannot decode; its kCodecFailed must differ from every error
  // status from tooBig to genErr, so a caller can tell the two apart.
  const int failed = DecodeExact(*broken, FromHex("30 03 02 01"));
  EXPECT_EQ(failed, snmp::kCodecFailed);
  for (int status = DRAVENIX_SNMP_TOO_BIG; status <= DRAVENIX_SNMP_GEN_ERR; ++status) EXPECT_NE(failed, status);
}

TEST(BerDecoderTest, EveryTruncatedAnswerFails) {
  for (const NamedDatagram& d : kValidAnswers) {
    const Bytes whole = FromHex(d.hex);
    // Every prefix of each valid answer, down to zero bytes, must fail.
    for (size_t size = 0; size < whole.size(); ++size) {
      auto request = SysNameRequest();
      EXPECT_EQ(DecodeExact(*request, whole.data(), size), snmp::kCodecFailed)
          << d.name << " cut to " << size << " bytes";
    }
  }
}

// ---- The message as a value: what an agent parses and answers ----

// A manager's request as the simulator reads it, and the simulator's answer
// as the manager decodes it: both sides of one exchange agree byte for byte.
TEST(MessageTest, AManagersRequestParsesAndItsAnswerDecodes) {
  auto request = Request({Record(kSysName, DRAVENIX_TAG_NULL), Record("1.3.6.1.2.1.1.6.0", DRAVENIX_TAG_NULL)});
  request->requestId = 201;
  snmp::Message asked;
  // Both temporaries from Encoded live until the end of this statement, so the data pointer stays
  // valid while Parse reads it.
  ASSERT_TRUE(snmp::Message::Parse(Encoded(*request).data(), Encoded(*request).size(), &asked));
  EXPECT_EQ(asked.version, 0);
  EXPECT_EQ(asked.community, "quidam");
  EXPECT_EQ(asked.pduTag, snmp::kPduTagGet);
  EXPECT_EQ(asked.requestId, 201);
  ASSERT_EQ(asked.varbinds.size(), 2u);
  EXPECT_EQ(asked.varbinds[0].name, (snmp::Oid{1, 3, 6, 1, 2, 1, 1, 5, 0}));
  EXPECT_EQ(asked.varbinds[1].valueTag, DRAVENIX_TAG_NULL);
  EXPECT_TRUE(asked.varbinds[1].value.empty());

  std::vector<snmp::MessageVarbind> values = {
      snmp::MessageVarbind::Octets(asked.varbinds[0].name, DRAVENIX_TAG_OCTET_STRING, "abc"),
      snmp::MessageVarbind::Integer(asked.varbinds[1].name, 200)};
  // Answering with error status and index 0 must give the very bytes the fixture builds for the
  // same two entries, so both sides of the codec agree.
  const Bytes answer = asked.Response(0, 0, values).Encode();
  EXPECT_EQ(ToHex(answer), ToHex(Response(Concat({Entry("04 03 61 62 63"), Entry("02 02 00 C8", "2B 06 01 02 01 01 06 00")}))));
  ASSERT_EQ(DecodeExact(*request, answer), 0);
  VarbindRecord out[2]{};
  ASSERT_EQ(request->GetVarbinds(out, 2), 0);
  EXPECT_STREQ(reinterpret_cast<const char*>(out[0].value), "abc");
  // An INTEGER's value arrives in the record's length field, as in the record tests above.
  EXPECT_EQ(out[1].length, 200u);
  int32_t v = 0;
  EXPECT_TRUE(values[1].ReadInteger(&v));
  EXPECT_EQ(v, 200);
  EXPECT_FALSE(values[0].ReadInteger(&v));
}

TEST(MessageTest, ParseRefusesWhatIsNoRequestOrAnswer) {
  snmp::Message m;
  const Bytes get = Response(Entry("05 00"));  // a Response parses: the simulator drops it itself
  ASSERT_TRUE(snmp::Message::Parse(get.data(), get.size(), &m));
  EXPECT_EQ(m.pduTag, snmp::kPduTagResponse);

  Bytes trap = get;
  // Byte 13 is the PDU tag: 30 and its length take bytes 0-1, the version 2-4 and the six-byte
  // community 5-12; A4 turns the answer into an SNMPv1 Trap.
  ASSERT_EQ(trap[13], 0xA2);  // after 30 LL, the version and the community
  trap[13] = 0xA4;
  Bytes many;
  // kMaxMessageVarbinds + 1 entries, one past the limit.
  for (size_t i = 0; i <= snmp::kMaxMessageVarbinds; ++i) many = Concat({many, Entry("05 00")});
  // An octet string of kMaxDatagram bytes makes a message longer than kMaxDatagram once the
  // headers are added.
  Bytes huge = Response(Entry(Tlv(0x04, Bytes(snmp::kMaxDatagram, 'x'))));
  for (const Bytes& bad : {trap, Response(many), huge, Bytes{}, FromHex("30 03 02 01")}) {
    SCOPED_TRACE(bad.size());
    EXPECT_FALSE(snmp::Message::Parse(bad.data(), bad.size(), &m));
  }
  // Encode keeps to the limit too: a 1500-byte octet string yields an empty vector instead of a
  // datagram.
  EXPECT_TRUE(snmp::Message{}.Response(0, 0, {snmp::MessageVarbind::Octets({1, 3}, 0x04, std::string(1500, 'x'))})
                  .Encode()
                  .empty())
      << "no datagram beyond kMaxDatagram";
}

}  // namespace
}  // namespace dravenix::test
