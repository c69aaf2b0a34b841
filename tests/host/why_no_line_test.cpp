// What is said after "ILLEGAL OR UNINSTALLED COM LINE": the chosen port's
// own cause, never another port's device.
#include <gtest/gtest.h>

#include <string>

#include "platform/common/port_problems.h"
#include "platform/model/machine.h"

namespace {

struct WhyCase {
  const char* name;
  int chosen;
  bool already_said;
  const char* said;
};

class WhyNoLine : public ::testing::TestWithParam<WhyCase> {};

// TARVIK_COM1 names a device that is not there; TARVIK_COM3 a device that
// opened; COM2 and COM4 are not set.
TEST_P(WhyNoLine, NamesTheChosenPortsCause) {
  pc::machine_reset(pc::MachineConfig{});
  host::PortPlan plan;
  plan.ports[0] = {host::PortChoice::device, "/dev/ttyUSB9"};
  plan.ports[2] = {host::PortChoice::device, "/dev/ttyS2"};
  host::port_refused(1, "/dev/ttyUSB9", "not found");
  EXPECT_EQ(host::why_no_line(GetParam().chosen, plan, "/dev/ttyUSB0", GetParam().already_said),
            GetParam().said);
  host::port_problem(1) = {};
}

INSTANTIATE_TEST_SUITE_P(
    Ports, WhyNoLine,
    ::testing::Values(
        WhyCase{"unset_port", 2, true, "COM2: TARVIK_COM2 is not set (it names the port's device: TARVIK_COM2=/dev/ttyUSB0)"},
        // Whether or not a device is named, COM3 and COM4 cannot work.
        WhyCase{"unset_com4", 4, false, "COM4 cannot be used: only COM1 and COM2 have a receive interrupt"},
        WhyCase{"missing_device", 1, false, "COM1 /dev/ttyUSB9: not found"},
        WhyCase{"missing_device_said_at_start", 1, true, ""},
        WhyCase{"com3_with_a_device", 3, false, "COM3 cannot be used: only COM1 and COM2 have a receive interrupt"}),
    [](const ::testing::TestParamInfo<WhyCase>& info) { return info.param.name; });

}  // namespace
