// A network serial port's protocol without a socket: the Telnet byte layer
// (commands taken out of the received bytes however the reads split them,
// 0xFF doubled both ways), the option negotiation, the RFC 2217 line
// settings and the server's answers; and the addresses TARVIK_COMn takes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/common/host_config.h"
#include "platform/common/port_address.h"
#include "platform/common/rfc2217_session.h"
#include "platform/common/telnet_codec.h"

namespace {

using Bytes = std::vector<uint8_t>;
using namespace host::telnet;

// Turns each command into a line of text such as "SB 44 101 0", so that a whole run can be
// compared as a list of strings. The bytes are written out during the call and no pointer into the
// command is kept. A verb that is none of the four tested for is shown as DONT.
struct Recorder : CommandSink {
  std::vector<std::string> seen;
  void command(const Command& c) override {
    std::string text = c.verb == SB ? "SB" : c.verb == WILL ? "WILL" : c.verb == WONT ? "WONT"
                                           : c.verb == DO   ? "DO"   : "DONT";
    text += " " + std::to_string(c.option);
    for (size_t i = 0; i < c.length; ++i) text += " " + std::to_string(c.body[i]);
    if (c.cut) text += " cut";
    seen.push_back(text);
  }
};

// Feeds input in pieces of every size from 1 to all at once: the data and
// the commands must come out the same each time.
void expect_decoded(const Bytes& input, const Bytes& data, const std::vector<std::string>& commands) {
  // Pieces of one byte put a split at every possible place: between IAC and its verb, between the
  // verb and the option, and inside a doubled 0xFF. The decoder has to carry its state from one
  // feed to the next.
  for (size_t piece = 1; piece <= input.size(); ++piece) {
    // A new decoder and recorder for each piece size, or state left by one round would show up in
    // the next.
    Decoder decoder;
    Recorder recorder;
    Bytes got;
    for (size_t at = 0; at < input.size(); at += piece) {
      Bytes chunk(input.begin() + at, input.begin() + std::min(input.size(), at + piece));
      // Input and output are the same buffer. This works because decoding only removes bytes, so
      // the write position cannot overtake the read position; the next line checks the result of
      // that.
      size_t n = decoder.feed(chunk.data(), chunk.size(), chunk.data(), recorder);  // in place
      ASSERT_LE(n, chunk.size());
      got.insert(got.end(), chunk.begin(), chunk.begin() + n);
    }
    EXPECT_EQ(got, data) << "pieces of " << piece;
    EXPECT_EQ(recorder.seen, commands) << "pieces of " << piece;
  }
}

TEST(TelnetDecoder, CommandsComeOutOfTheDataHoweverTheReadsSplitThem) {
  struct Case {
    const char* what;
    Bytes input, data;
    std::vector<std::string> commands;
  };
  // A command leaves no trace in the data, and the data around it closes up. In the escaped body,
  // IAC IAC stands for one 255 between 0 and 128. The broken subnegotiation is not reported at
  // all: its IAC WILL 3 is taken as a command of its own, and the 'a' after it is data again.
  const Case cases[] = {
      {"plain data", {'a', 0, 0x11, 0x13, 0xFE}, {'a', 0, 0x11, 0x13, 0xFE}, {}},
      {"a doubled 0xFF is one data byte", {1, IAC, IAC, 2, IAC, IAC, IAC, IAC}, {1, 0xFF, 2, 0xFF, 0xFF}, {}},
      {"negotiations", {'x', IAC, WILL, 1, IAC, DO, 44, 'y', IAC, WONT, 3, IAC, DONT, 0},
       {'x', 'y'}, {"WILL 1", "DO 44", "WONT 3", "DONT 0"}},
      {"a subnegotiation with an escaped 0xFF in its body",
       {'a', IAC, SB, 44, 101, 0, 0, IAC, IAC, 0x80, IAC, SE, 'b'}, {'a', 'b'}, {"SB 44 101 0 0 255 128"}},
      {"simple commands are dropped (NOP, DM, BREAK, AYT, GA)",
       {IAC, 241, 'a', IAC, 242, IAC, 243, IAC, 246, IAC, 249, 'b'}, {'a', 'b'}, {}},
      {"IAC and a byte that is no command: both dropped", {'a', IAC, 0x41, 'b', IAC, 0, 'c'}, {'a', 'b', 'c'}, {}},
      {"SE outside a subnegotiation is dropped", {IAC, SE, 'a'}, {'a'}, {}},
      {"an IAC in a subnegotiation that is no SE ends it unfinished",
       {IAC, SB, 44, 1, 2, IAC, WILL, 3, 'a'}, {'a'}, {"WILL 3"}},
      {"an empty subnegotiation", {IAC, SB, 44, IAC, SE}, {}, {"SB 44"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    expect_decoded(c.input, c.data, c.commands);
  }
}

// The body holds BODY_MAX bytes; the rest of the 1000 is thrown away and the command is marked as
// cut. The decoder must still read on to IAC SE, otherwise the surplus would come out as data in
// front of the 'z'.
TEST(TelnetDecoder, ALongSubnegotiationIsCutAtItsRoomAndNothingSpills) {
  Bytes input = {IAC, SB, 44};
  for (int i = 0; i < 1000; ++i) {
    input.push_back(IAC);
    input.push_back(IAC);  // doubled: each one a body byte
  }
  input.insert(input.end(), {IAC, SE, 'z'});
  std::string body = "SB 44";
  for (size_t i = 0; i < Decoder::BODY_MAX; ++i) body += " 255";
  expect_decoded(input, {'z'}, {body + " cut"});
}

// The result is the number of bytes written. A 0xFF needs room for two, and with room for one
// nothing is written: half a pair would make the other end read it as the start of a command.
TEST(TelnetEncoder, DataDoublesOnly0xFF) {
  uint8_t out[2];
  EXPECT_EQ(encode_data(0x41, out, 2), 1u);
  EXPECT_EQ(out[0], 0x41);
  EXPECT_EQ(encode_data(0xFF, out, 2), 2u);
  EXPECT_EQ(out[0], 0xFF);
  EXPECT_EQ(out[1], 0xFF);
  EXPECT_EQ(encode_data(0xFF, out, 1), 0u);  // no room for both
}

// ---- The session -----------------------------------------------------------

Bytes take(host::Rfc2217Session& session) {
  // Takes all that waits to be sent and empties the queue. The bytes are copied before sent() is
  // called, since the pointer leads into the session's own queue.
  size_t count = 0;
  const uint8_t* bytes = session.queued(&count);
  Bytes out(bytes, bytes + count);
  session.sent(count);
  return out;
}

Bytes com_port(uint8_t command, Bytes value) {
  // The expected form of one RFC 2217 setting: IAC SB 44, the command, its value and IAC SE, with
  // any 0xFF in the value doubled. Commands from the client are numbered from 0; the server's
  // answers use the same number plus 100.
  Bytes out = {IAC, SB, OPTION_COM_PORT, command};
  for (uint8_t b : value) {
    out.push_back(b);
    if (b == IAC) out.push_back(IAC);
  }
  out.insert(out.end(), {IAC, SE});
  return out;
}

Bytes receive(host::Rfc2217Session& session, Bytes from_server) {
  // The session decodes in place and returns how many data bytes are left. from_server is
  // therefore a copy, cut to that length, and commands show only in the session's state or in its
  // queue.
  size_t n = session.receive(from_server.data(), from_server.size());
  from_server.resize(n);
  return from_server;
}

Bytes join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// start(true) queues the offers and the complete line settings in one go, without waiting for the
// server to agree, so that the server has the settings before the first data byte. Rates are sent
// as four bytes, high byte first: 57600 is 0x0000E100.
TEST(Rfc2217Session, AConnectionOffersItsOptionsAndSendsTheLineAheadOfTheData) {
  host::Rfc2217Session session;
  session.set_baud(57600);  // chosen before the connection: sent at its start
  session.set_modem(true, false);
  session.start(true);
  Bytes expected = join({
      {IAC, WILL, 44, IAC, WILL, 0, IAC, DO, 0, IAC, WILL, 3, IAC, DO, 3},
      com_port(1, {0, 0, 0xE1, 0x00}),   // 57600
      com_port(2, {8}), com_port(3, {1}), com_port(4, {1}),  // 8N1
      com_port(5, {1}), com_port(5, {14}),                   // no flow control either way
      com_port(10, {0}), com_port(11, {0}),                   // no line or modem state notices
      com_port(5, {8}), com_port(5, {12}),                   // DTR on, RTS off
  });
  EXPECT_EQ(take(session), expected);

  // Only 0xFF is doubled in data; 0x11 passes as it is.
  ASSERT_TRUE(session.send(0x11));  // XON and XOFF are data
  ASSERT_TRUE(session.send(0xFF));
  EXPECT_EQ(take(session), (Bytes{0x11, 0xFF, 0xFF}));

  // 1200 is 0x04B0. After the start a change of rate is queued at once, behind the data accepted
  // before it, so those bytes still belong to the old rate.
  session.set_baud(1200);  // a new divisor: the rate at once, in the stream's order
  EXPECT_EQ(take(session), com_port(1, {0, 0, 0x04, 0xB0}));
  session.set_baud(0x12FF34);  // a 0xFF in the value is doubled too
  EXPECT_EQ(take(session), com_port(1, {0, 0x12, 0xFF, 0x34}));
}

// Replies are given only when an option changes state. If both ends answered every request, each
// answer could bring on another and the exchange would not end.
TEST(Rfc2217Session, NegotiationAnswersOnlyWhatChangesAndRefusesTheRest) {
  host::Rfc2217Session session;
  session.start(true);
  take(session);
  struct Step {
    const char* what;
    Bytes from_server, reply;
  };
  // The steps share one session and depend on their order. Option 0 is on after the first step, so
  // the first DONT 0 changes it and is answered, the second finds it off and is not, and the later
  // DO 0 is a change again.
  const Step steps[] = {
      {"the server agrees to what was offered: no answer", {IAC, DO, 44, IAC, DO, 0, IAC, WILL, 0, IAC, DO, 3, IAC, WILL, 3}, {}},
      {"asked again for what is on: no answer", {IAC, DO, 44, IAC, WILL, 0}, {}},
      {"an option not offered is refused", {IAC, DO, 24, IAC, WILL, 1}, {IAC, WONT, 24, IAC, DONT, 1}},
      {"the server stops one: agreed once", {IAC, DONT, 0, IAC, DONT, 0}, {IAC, WONT, 0}},
      {"and asks for it again", {IAC, DO, 0}, {IAC, WILL, 0}},
      {"the server says it will not: agreed once", {IAC, WONT, 3, IAC, WONT, 3}, {IAC, DONT, 3}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    // Negotiation must not leak into the received data.
    EXPECT_EQ(receive(session, step.from_server), Bytes{});
    EXPECT_EQ(take(session), step.reply);
  }
  // Option 44 was agreed to and stayed on; refusing options 24 and 1 has no bearing on the line
  // settings.
  EXPECT_FALSE(session.settings_refused());
}

TEST(Rfc2217Session, TheServersAnswersAreCheckedAsTheyCome) {
  host::Rfc2217Session session;
  session.start(true);
  session.set_baud(9600);
  take(session);
  // Answers to the settings, a modem state notice and a signature: none of
  // them is data, only the rate's answer is looked at.
  Bytes answers = join({Bytes{'o'}, com_port(102, {8}), com_port(107, {0x30}), com_port(100, {'s', 'e', 'r'}),
                        com_port(101, {0, 0, 0x25, 0x80}), Bytes{'k'}});
  EXPECT_EQ(receive(session, answers), (Bytes{'o', 'k'}));
  EXPECT_EQ(session.server_baud(), 0u);  // agreed

  session.set_baud(57600);
  session.set_baud(19200);
  receive(session, com_port(101, {0, 0, 0xE1, 0x00}));  // about the rate left behind
  EXPECT_EQ(session.server_baud(), 0u);
  receive(session, com_port(101, {0, 0, 0x25, 0x80}));  // the server kept 9600
  EXPECT_EQ(session.server_baud(), 9600u);
  receive(session, com_port(101, {0, 0}));  // too short: ignored
  EXPECT_EQ(session.server_baud(), 9600u);

  receive(session, {IAC, DONT, 44});
  EXPECT_TRUE(session.settings_refused());
}

// FLOWCONTROL-SUSPEND holds the output as a driver's queue would: the data
// is kept, in order, the negotiation still goes out, and RESUME sends it
// ahead of anything written later. A full hold refuses more.
TEST(Rfc2217Session, ASuspendKeepsTheDataForTheResume) {
  host::Rfc2217Session session;
  session.start(true);
  take(session);
  receive(session, com_port(108, {}));  // FLOWCONTROL-SUSPEND
  EXPECT_TRUE(session.suspended());
  Bytes typed;
  for (size_t i = 0; session.send(uint8_t(i * 7)); ++i) typed.push_back(uint8_t(i * 7));
  EXPECT_EQ(typed.size(), host::Rfc2217Session::HOLD_SIZE);
  EXPECT_FALSE(session.can_send());
  receive(session, {IAC, DO, 24});  // answered while held
  EXPECT_EQ(take(session), (Bytes{IAC, WONT, 24}));

  receive(session, com_port(109, {}));  // FLOWCONTROL-RESUME
  Bytes out;
  while (session.queued_count() > 0 || session.held_count() > 0) {
    Bytes part = take(session);
    ASSERT_FALSE(part.empty());
    out.insert(out.end(), part.begin(), part.end());
  }
  ASSERT_TRUE(session.send('z'));
  out.push_back(take(session).at(0));
  Bytes expected;
  for (uint8_t b : typed) {
    expected.push_back(b);
    if (b == IAC) expected.push_back(IAC);
  }
  expected.push_back('z');
  EXPECT_EQ(out, expected);
}

// A subnegotiation the server never ends takes the stream as its body: it
// is said as that, never as a server that speaks no Telnet.
TEST(Rfc2217Session, AnUnendedSubnegotiationIsTelnetThatSwallowsTheData) {
  host::Rfc2217Session session;
  session.start(true);
  receive(session, {IAC, SB, 44});
  EXPECT_TRUE(session.heard_telnet());
  EXPECT_FALSE(session.unended_subnegotiation());
  Bytes stream(2000, 'x');
  EXPECT_EQ(receive(session, stream), Bytes{});
  EXPECT_TRUE(session.unended_subnegotiation());
  EXPECT_EQ(receive(session, {IAC, SE, 'o', 'k'}), (Bytes{'o', 'k'}));
  EXPECT_FALSE(session.unended_subnegotiation());
}

// With start(false) the session adds nothing and takes nothing out: 0xFF is not doubled when sent,
// and sequences that look like Telnet commands are received as data. Rates set before or after the
// start have nowhere to go.
TEST(Rfc2217Session, RawTcpPassesEveryByteAsItIs) {
  host::Rfc2217Session session;
  session.set_baud(9600);
  session.start(false);
  EXPECT_EQ(take(session), Bytes{});  // no offers, no settings
  session.set_baud(57600);
  EXPECT_EQ(take(session), Bytes{});
  Bytes all = {IAC, IAC, IAC, DO, 44, IAC, SB, 0, 'x'};
  EXPECT_EQ(receive(session, all), all);
  for (uint8_t b : all) ASSERT_TRUE(session.send(b));
  EXPECT_EQ(take(session), all);
}

// Each kind of session watches for signs of the other kind. A Telnet session that receives data
// but no command may be facing a raw port, and a raw session whose first bytes are a Telnet
// command is facing a Telnet port.
TEST(Rfc2217Session, TheMixUpsOfTheTwoKindsOfPortAreNoticed) {
  host::Rfc2217Session session;
  session.start(true);
  receive(session, {'a', 'b'});
  EXPECT_FALSE(session.heard_telnet());  // a raw port behind rfc2217:// says no command
  receive(session, {IAC, DO, 44});
  EXPECT_TRUE(session.heard_telnet());
  // A new start on the same object must forget what the last connection heard.
  session.start(true);
  EXPECT_FALSE(session.heard_telnet());  // every connection anew

  session.start(false);
  receive(session, {IAC, DO, 44, IAC, WILL, 3});  // a Telnet port behind tcp://
  EXPECT_TRUE(session.raw_server_speaks_telnet());
  session.start(false);
  // Past its first bytes, a raw stream may well contain 0xFF as data, so an IAC after the 'x'
  // proves nothing.
  receive(session, {'x', IAC, DO});  // only its first bytes count
  EXPECT_FALSE(session.raw_server_speaks_telnet());
}

// Data stops being accepted before the queue is really full. The rest is held back so that
// settings and replies can still be queued behind it.
TEST(Rfc2217Session, AFullQueueRefusesDataButKeepsRoomForTheNegotiation) {
  host::Rfc2217Session session;
  session.start(true);
  take(session);
  size_t accepted = 0;
  while (session.send(0xFF)) ++accepted;
  // Each 0xFF takes two bytes in the queue, so this asks for room for more than 2000 bytes of
  // data.
  EXPECT_GT(accepted, 1000u);
  EXPECT_FALSE(session.can_send());
  session.set_baud(300);  // still queued behind the data
  size_t count = 0;
  const uint8_t* bytes = session.queued(&count);
  // The last ten bytes: six for the frame of an empty setting and four for the rate. 300 is
  // 0x012C, and as no byte of it is 0xFF nothing is doubled.
  Bytes tail(bytes + count - com_port(1, {}).size() - 4, bytes + count);
  EXPECT_EQ(tail, com_port(1, {0, 0, 1, 0x2C}));
  // A server that floods requests and never reads the answers fills the
  // rest; the queue never grows past its size.
  Bytes flood;
  // Every DO 24 is refused with three bytes, so 2000 of them call for 6000 bytes of answers.
  for (int i = 0; i < 2000; ++i) flood.insert(flood.end(), {IAC, DO, 24});
  receive(session, flood);
  session.queued(&count);
  EXPECT_LE(count, host::Rfc2217Session::QUEUE_SIZE);
  // Once the queue has been emptied, data is accepted again: being full is not a lasting failure.
  session.sent(count);
  EXPECT_TRUE(session.send('a'));
}

// ---- Addresses ------------------------------------------------------------

TEST(NetAddress, TheFormsTaken) {
  struct Case {
    const char* text;
    bool telnet;
    const char* host;
    const char* port;
  };
  // The kind of address is recognised in capitals too. Brackets round an IPv6 address are removed,
  // but a zone such as %eth0 stays. The port is kept as text in its plain form, so "007" becomes
  // "7".
  const Case cases[] = {
      {"rfc2217://lab-server.example:4001", true, "lab-server.example", "4001"},
      {"RFC2217://10.0.0.7:2217", true, "10.0.0.7", "2217"},
      {"tcp://localhost:3000", false, "localhost", "3000"},
      {"socket://127.0.0.1:65535", false, "127.0.0.1", "65535"},
      {"rfc2217://[::1]:2217", true, "::1", "2217"},
      {"tcp://[fe80::1%eth0]:7", false, "fe80::1%eth0", "7"},
      {"rfc2217://host:007", true, "host", "7"},
  };
  for (const Case& c : cases) {
    host::NetAddress address;
    std::string reason;
    ASSERT_TRUE(host::parse_net_address(c.text, &address, &reason)) << c.text << ": " << reason;
    EXPECT_EQ(address.telnet, c.telnet) << c.text;
    EXPECT_EQ(address.host, c.host) << c.text;
    EXPECT_EQ(address.port, c.port) << c.text;
    // The address also keeps the text exactly as it was given.
    EXPECT_EQ(address.text, c.text);
  }
}

TEST(NetAddress, MistakesAreNamed) {
  struct Case {
    const char* text;
    const char* reason;
  };
  // All that follows the host's colon is taken as the port, so "4001?logging=debug" is refused
  // whole instead of being read as 4001. The twenty-digit port must be refused as well and not
  // wrap round to a number that happens to fit. An IPv6 address without brackets is refused
  // because its last colon could belong to the address or to the port.
  const Case cases[] = {
      {"telnet://host:23", "unknown kind of address (rfc2217://, tcp:// or socket://)"},
      {"rfc2217://host", "no port: the address is rfc2217://HOST:PORT or tcp://HOST:PORT"},
      {"rfc2217://:4001", "no host: the address is rfc2217://HOST:PORT or tcp://HOST:PORT"},
      {"rfc2217://host:0", "the port is a number from 1 to 65535: 0"},
      {"rfc2217://host:65536", "the port is a number from 1 to 65535: 65536"},
      {"rfc2217://host:40a", "the port is a number from 1 to 65535: 40a"},
      {"rfc2217://host:99999999999999999999", "the port is a number from 1 to 65535: 99999999999999999999"},
      {"rfc2217://host:4001?logging=debug", "the port is a number from 1 to 65535: 4001?logging=debug"},
      {"rfc2217://::1:2217", "an IPv6 address goes in brackets: rfc2217://[::1]:2217"},
      {"rfc2217://[::1:2217", "the IPv6 address has no closing ]"},
      {"rfc2217://[nohost]:2217", "not an IPv6 address: nohost"},
      {"rfc2217://[::1]2217", "no port: the address is rfc2217://HOST:PORT or tcp://HOST:PORT"},
      {"rfc2217://a;b:1", "not a host name: a;b"},
      {"rfc2217://a b:1", "not a host name: a b"},
  };
  for (const Case& c : cases) {
    host::NetAddress address;
    std::string reason;
    EXPECT_FALSE(host::parse_net_address(c.text, &address, &reason)) << c.text;
    EXPECT_EQ(reason, c.reason) << c.text;
  }
  // This looks at the form alone and tells an address from the path of a local serial device.
  EXPECT_TRUE(host::looks_like_net_address("tcp://x:1"));
  EXPECT_FALSE(host::looks_like_net_address("/dev/ttyUSB0"));
}

TEST(NetAddress, APortPlanTakesAddressesAsTheyAreGiven) {
  // Static, so that the lambda below can use it without a capture, and a change of value is seen
  // by the second call of plan_ports.
  static const char* value = nullptr;
  value = "rfc2217://lab:4001";
  auto env = [](const char* name) -> const char* {
    // The other names get a null pointer, as from getenv for a variable that is not set. COM2 is
    // index 1 in the plan.
    return std::string(name) == "TARVIK_COM2" ? value : nullptr;
  };
  host::PortPlan plan = host::plan_ports(env);
  EXPECT_EQ(plan.ports[1].kind, host::PortChoice::network);
  EXPECT_EQ(plan.ports[1].path, "rfc2217://lab:4001");
  value = "telnet://lab:23";  // not one this program takes: named when the port is opened
  EXPECT_EQ(host::plan_ports(env).ports[1].kind, host::PortChoice::network);
}

}  // namespace
