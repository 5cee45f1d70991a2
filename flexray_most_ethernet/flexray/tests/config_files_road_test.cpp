// The protocol parameters from a parameter file and from a FIBEX file, from the library through the daemon to an
// emulated controller: the records sent from them byte-exact, and every refusal with its code and text, sending
// nothing.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "flexray_parameters.hpp"
#include "flexray_road.hpp"
#include "qor_flexray_fibex.h"
#include "qor_test/files.hpp"

namespace qor::test {
namespace {

using flexray::kConfigParameters;

// These are the codes the library answers for the parameter-file loader's refusals: refused path,
// file not opened, and read error, in the pairing the cases below use.
constexpr uint32_t kXmlUnknownError = 0x02070201, kXmlFileNotFound = 0x02070202, kXmlParsingError = 0x02070206;

// Gives a name line and then a value line, the two lines the loader takes together. For example,
// pair("gdBit", 1) yields "<Name>gdBit</Name>\n<Val>1</Val>\n".
std::string pair(const std::string& name, uint32_t value) {
  return "<Name>" + name + "</Name>\n<Val>" + std::to_string(value) + "</Val>\n";
}

// Every parameter as an element with the value index + 1: the g ones in the cluster, the p ones in the controller.
std::string fibexFile() {
  // The value written for parameter i is i + 1, the same value countedParameters expects at that
  // parameter's place.
  std::string cluster, controller;
  for (size_t i = 0; i < kConfigParameters.size(); ++i) {
    const std::string name(kConfigParameters[i].name);
    (name[0] == 'g' ? cluster : controller) += "<" + name + ">" + std::to_string(i + 1) + "</" + name + ">";
  }
  // The cluster name Body and controller name Gateway are the ones the FIBEX tests ask for.
  return "<FIBEX VERSION=\"3.1.0\"><CLUSTER NAME=\"Body\">" + cluster + "<CONTROLLER NAME=\"Gateway\">" + controller +
         "</CONTROLLER></CLUSTER></FIBEX>";
}

// The parameters valued index + 1, as the record holds them.
emulator::Bytes countedParameters() {
  // Each value is written at its parameter's width, so it is truncated to that width. A width
  // other than 1 or 2 takes four bytes.
  Record record;
  for (size_t i = 0; i < kConfigParameters.size(); ++i) {
    const auto value = static_cast<uint32_t>(i + 1);
    switch (kConfigParameters[i].width) {
      case 1:
        record.u8(static_cast<uint8_t>(value));
        break;
      case 2:
        record.u16(static_cast<uint16_t>(value));
        break;
      default:
        record.u32(value);
        break;
    }
  }
  return record;
}

class FlexRayConfigFilesRoad : public FlexRayRoad {
 protected:
  void SetUp() override {
    FlexRayRoad::SetUp();
    // mkdtemp replaces the X characters in place, so each test gets a new directory under /tmp.
    char pattern[] = "/tmp/qor_flexray_files.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    directory_ = pattern;
  }
  // FlexRayRoad defines no TearDown of its own, so the directory is removed and then the base
  // fixture's TearDown runs.
  void TearDown() override {
    std::filesystem::remove_all(directory_);
    InterfaceFixture::TearDown();
  }
  std::string file(const std::string& name, const std::string& text) {
    const std::string path = directory_ + "/" + name;
    // EXPECT rather than ASSERT, so the path is still returned when writing fails and the calling
    // test reports its own failure.
    EXPECT_TRUE(writeFile(path, text));
    return path;
  }

  std::string directory_;
};

TEST_F(FlexRayConfigFilesRoad, EveryFunctionRefusesAPortOfAnotherBus) {
  // The file's content does not matter here; each call is expected to be refused for the port
  // before the file is used.
  const std::string path = file("p.xml", pair("gdBit", 1));
  Qor_FlexRay_ConfigData_t data{};
  const PortCall calls[] = {
      [&](uint32_t p) { return Qor_FlexRay_GetConfigData_FromXmlFile(p, path.c_str(), &data); },
      [&](uint32_t p) { return Qor_FlexRay_ConfigWithXmlFile(p, path.c_str()); },
      [&](uint32_t p) { return Qor_FlexRay_GetConfigData_FromFibex(p, path.c_str(), nullptr, nullptr, &data); },
      [&](uint32_t p) { return Qor_FlexRay_ConfigFromFibex(p, path.c_str(), nullptr, nullptr); },
  };
  // The calls are tried against interface 2, a CAN one, and against a handle of no port.
  expectEachRefusesOtherPorts(calls, kFlexRayExpected, open(2), kHandleOfNoPort);
}

TEST_F(FlexRayConfigFilesRoad, ParameterFileFillsTheNamedFieldsOnly) {
  const std::string path =
      file("p.xml", "<?xml version=\"1.0\"?>\n<Parameters>\n" + pair("gdBit", 300) + pair("gColdStartAttempts", 300) +
                        pair("pdListenTimeout", 70000) + "</Parameters>\n");
  Qor_FlexRay_ConfigData_t data;
  // Filling the record with 0x77 bytes makes every field the loader leaves alone show that
  // pattern.
  memset(&data, 0x77, sizeof data);
  ASSERT_EQ(Qor_FlexRay_GetConfigData_FromXmlFile(port_, path.c_str(), &data), 0u) << lastText();
  EXPECT_EQ(data.gdBit, 300u);
  // gColdStartAttempts is one byte wide, so 300 is stored as 300 mod 256 = 44.
  EXPECT_EQ(data.gColdStartAttempts, 44u);
  EXPECT_EQ(data.pdListenTimeout, 70000u);
  // gListenNoise compares equal to a single 0x77, so it is a one-byte field.
  EXPECT_EQ(data.gListenNoise, 0x77u) << "a parameter the file does not name keeps its value";
}

// Unnamed parameters go out as 0; a name line longer than any line buffer still gives its own value.
TEST_F(FlexRayConfigFilesRoad, ConfigWithParameterFileSendsItsValuesAndZeros) {
  // The name line is well over 220 characters, yet 258 still pairs with gdBit. pWakeUpPattern is
  // named with 33, and every other parameter is expected as zero.
  const std::string path = file("p.xml", std::string(120, ' ') + "<Name>gdBit</Name><!-- " + std::string(100, '-') +
                                             " -->\n<Val>258</Val>\n" + pair("pWakeUpPattern", 33));
  // The expected parameter bytes are sub-function 1, then gdBit at offset 16 and pWakeUpPattern at
  // offset 16 + 2 + 45 = 63. Eight zero bytes follow, for 72 parameter bytes.
  device_->expect(kController, Record().u32(1).zeros(16).u16(258).zeros(45).u8(33).zeros(8)).answer(Record().u32(1));
  EXPECT_EQ(Qor_FlexRay_ConfigWithXmlFile(port_, path.c_str()), 0u) << lastText();
}

TEST_F(FlexRayConfigFilesRoad, ParameterFileFailuresAreTheLoadersCodesSendingNothing) {
  // The path is 255 characters long, which is expected to be over the loader's path limit and
  // therefore refused.
  const std::string tooLong = "/" + std::string(254, 'p');
  struct Case {
    std::string path;
    uint32_t code;
  } const cases[] = {
      {tooLong, kXmlUnknownError},
      {directory_ + "/none.xml", kXmlFileNotFound},
      {directory_, kXmlFileNotFound},  // no regular file
      {file("large.xml", std::string(QOR_FLEXRAY_XML_MAX_FILE_SIZE + 1, 'x')), kXmlParsingError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    Qor_FlexRay_ConfigData_t data{};
    EXPECT_EQ(Qor_FlexRay_GetConfigData_FromXmlFile(port_, c.path.c_str(), &data), c.code);
    // The loader's refusals carry no text of their own beyond their code.
    EXPECT_EQ(lastText(), described(c.code, ""));
    EXPECT_EQ(Qor_FlexRay_ConfigWithXmlFile(port_, c.path.c_str()), c.code);
  }
  // A null path gives the loader's not-opened code, the same as a missing file.
  EXPECT_EQ(Qor_FlexRay_ConfigWithXmlFile(port_, nullptr), kXmlFileNotFound);
  // A null data pointer is refused as an invalid parameter, not with the loader's refused code.
  EXPECT_EQ(Qor_FlexRay_GetConfigData_FromXmlFile(port_, cases[1].path.c_str(), nullptr), kInvalidParameter);
}

TEST_F(FlexRayConfigFilesRoad, FibexFillsAndSendsTheWholeRecord) {
  const std::string path = file("cluster.xml", fibexFile());
  Qor_FlexRay_ConfigData_t data;
  memset(&data, 0x77, sizeof data);
  ASSERT_EQ(Qor_FlexRay_GetConfigData_FromFibex(port_, path.c_str(), "Body", "Gateway", &data), 0u) << lastText();
  // The struct's raw bytes are expected to equal the packed record, so its fields lie in order and
  // have no gaps.
  const auto* bytes = reinterpret_cast<const uint8_t*>(&data);
  EXPECT_EQ(emulator::Bytes(bytes, bytes + sizeof data), countedParameters());

  // Null cluster and controller names are accepted, and they send the same parameters that Body
  // and Gateway gave.
  device_->expect(kController, Record().u32(1).bytes(countedParameters())).answer(Record().u32(1));
  EXPECT_EQ(Qor_FlexRay_ConfigFromFibex(port_, path.c_str(), nullptr, nullptr), 0u) << lastText();
}

// The reader's text is recorded as it is, '%' and all.
TEST_F(FlexRayConfigFilesRoad, FibexFailuresAreTheReadersCodeAndTextSendingNothing) {
  const std::string path = file("cluster.xml", fibexFile());
  struct Case {
    std::string path;
    const char* cluster;
    uint32_t code;
    std::string text;
  } const cases[] = {
      {path, "100%s%n", QOR_FIBEX_ERR_ELEMENT, "cluster '100%s%n' not found"},
      {directory_ + "/%s.xml", nullptr, QOR_FIBEX_ERR_FILE, "file '" + directory_ + "/%s.xml' cannot be read"},
      {file("old.xml", "<FIBEX VERSION=\"2.0\"/>"), nullptr, QOR_FIBEX_ERR_VERSION, "version '2.0' is not supported"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Qor_FlexRay_ConfigData_t data{};
    // gdBit is seeded with 5 so the test can see that a failed read leaves the record untouched.
    data.gdBit = 5;
    EXPECT_EQ(Qor_FlexRay_GetConfigData_FromFibex(port_, c.path.c_str(), c.cluster, nullptr, &data), c.code);
    EXPECT_EQ(lastText(), described(c.code, c.text));
    EXPECT_EQ(data.gdBit, 5u);
    EXPECT_EQ(Qor_FlexRay_ConfigFromFibex(port_, c.path.c_str(), c.cluster, nullptr), c.code);
  }
  // A null data pointer is refused even with a valid file.
  EXPECT_EQ(Qor_FlexRay_GetConfigData_FromFibex(port_, path.c_str(), nullptr, nullptr, nullptr), kInvalidParameter);
}

}  // namespace
}  // namespace qor::test
