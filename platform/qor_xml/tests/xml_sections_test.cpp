// Documents parsed from memory and read by element name and index anywhere in them, as the rest-bus library reads
// the XML section of its configuration files.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "qor_xml.h"

namespace {

// Loads the given text from memory and keeps the load's return code in result. The destructor
// closes the document whether or not the load succeeded, because document starts zeroed.
struct Text {
  explicit Text(const char* xml) {
    // strlen gives the length without the terminating zero, so only the XML characters are passed.
    result = Qor_Xml_Document_LoadXml(xml, static_cast<uint32_t>(strlen(xml)), &document);
  }
  ~Text() { Qor_Xml_Document_Close(&document); }
  Qor_Xml_Document_t document{};
  uint32_t result = 0;
};

// The two Signal elements sit under different Ecu parents. The second has a hex id, a name longer
// than the 8-byte buffer below and an Offset that is no number. The User id is 2^32, one past the
// uint32 range.
constexpr char kSection[] = R"(<Rbs>
  <Ecu><Signal id="7" name="speed"><Offset>1.5</Offset><Factor>-2e-3</Factor></Signal></Ecu>
  <Ecu><Signal id="0x10" name="a-name-longer-than-its-room"><Offset>x</Offset></Signal></Ecu>
  <User name="driver" id="4294967296"/>
</Rbs>)";

TEST(XmlSections, ElementsAnywhereByNameAndIndex) {
  Text text(kSection);
  ASSERT_EQ(text.result, 0u) << Qor_Xml_GetLastErrorDescription();
  uint32_t count = 99;
  EXPECT_EQ(Qor_Xml_GetNumberOfNodes2(text.document, "Signal", &count), 0u);
  EXPECT_EQ(count, 2u);  // under different parents
  EXPECT_EQ(Qor_Xml_GetNumberOfNodes2(text.document, "Pdu", &count), QOR_XML_ERR_NODE_NOT_FOUND);
  EXPECT_EQ(count, 0u);
  Qor_Xml_Node_t node = Qor_Xml_Node_Alloc();
  // Index 1 is the second Signal in document order, the one inside the second Ecu.
  ASSERT_EQ(Qor_Xml_Node_GetByIndex2(text.document, "Signal", 1, &node), 0u);
  uint32_t id = 0;
  EXPECT_EQ(Qor_Xml_AttributeValue_GetFromNode_U32(node, "id", &id), 0u);
  // The text "0x10" comes back as 16, so a hex prefix is accepted.
  EXPECT_EQ(id, 16u);
  // Eight bytes hold seven characters and the terminator, hence "a-name-".
  char name[8];
  EXPECT_EQ(Qor_Xml_AttributeValue_GetFromNode_Char(node, "name", sizeof name, name), 0u);
  EXPECT_STREQ(name, "a-name-");  // cut to the room, always terminated
  // Only indices 0 and 1 exist, so 2 is past the end.
  EXPECT_EQ(Qor_Xml_Node_GetByIndex2(text.document, "Signal", 2, &node), QOR_XML_ERR_NODE_NOT_FOUND);
  Qor_Xml_Node_Free(node);
  // 4294967296 does not fit in uint32, and the read fails with a parser error instead of wrapping
  // to 0.
  EXPECT_EQ(Qor_Xml_AttributeValue_GetFromNodeByIndex2_U32(text.document, "User", 0, "id", &id), QOR_XML_ERR_PARSER);
  EXPECT_EQ(Qor_Xml_AttributeValue_GetFromNodeByIndex2_Char(text.document, "User", 0, "nick", sizeof name, name),
            QOR_XML_ERR_NODE_NOT_FOUND);
}

TEST(XmlSections, Float64ValuesOfChildren) {
  Text text(kSection);
  Qor_Xml_Node_t node = Qor_Xml_Node_Alloc();
  ASSERT_EQ(Qor_Xml_Node_GetByIndex2(text.document, "Signal", 0, &node), 0u);
  const char* const names[] = {"Offset", "Factor"};
  double values[2] = {};
  ASSERT_EQ(Qor_Xml_NodeValues_GetFromNode_Float64(node, 2, names, values), 0u);
  EXPECT_EQ(values[0], 1.5);
  EXPECT_EQ(values[1], -2e-3);
  ASSERT_EQ(Qor_Xml_Node_GetByIndex2(text.document, "Signal", 1, &node), 0u);
  // This Signal's Offset is "x", so even a one-name read fails while parsing.
  EXPECT_EQ(Qor_Xml_NodeValues_GetFromNode_Float64(node, 1, names, values), QOR_XML_ERR_PARSER);
  // The Offset failure at position 0 is what gets reported, not the missing Factor.
  EXPECT_EQ(Qor_Xml_NodeValues_GetFromNode_Float64(node, 2, names, values), QOR_XML_ERR_PARSER);
  // names + 1 asks only for Factor, which this Signal lacks.
  EXPECT_EQ(Qor_Xml_NodeValues_GetFromNode_Float64(node, 1, names + 1, values), QOR_XML_ERR_NODE_NOT_FOUND);
}

TEST(XmlSections, DamagedTextIsRefusedWithAText) {
  // The Signal element is never closed.
  Text damaged("<Rbs><Signal></Rbs>");
  EXPECT_EQ(damaged.result, QOR_XML_ERR_PARSER);
  EXPECT_EQ(damaged.document.data, nullptr);
  EXPECT_NE(std::string(Qor_Xml_GetLastErrorDescription()).find("damaged"), std::string::npos);
  Qor_Xml_Document_t none{};
  // A null text with a nonzero length is refused with the node error.
  EXPECT_EQ(Qor_Xml_Document_LoadXml(nullptr, 5, &none), QOR_XML_ERR_NODE);
}

}  // namespace
