// The library's own XML layer: documents and cursors, lookups that no caller's text can turn into another query,
// values read alike in every locale, and saves that replace a file whole.
#include "xml/xml_layer.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "qor_api.h"
#include "qor_lvds.h"
#include "qor_test/child_process.hpp"
#include "qor_test/files.hpp"
// Both XML families in one unit: the layer's overloads live beside the outside library's functions of those names.
#include "qor_xml.h"

namespace qor::test {
namespace {

using namespace std::chrono_literals;

// Tests the library's XML layer: documents opened from memory or from files, cursors allocated
// apart from documents, indexed and named lookups, number conversion, and saving. Parsed owns one
// document and two cursors and frees them at scope end. Tests reuse the same cursors as output
// arguments, and a failed lookup must leave its output cursor empty, which the bool overloads then
// report. Lookups by index must take the name literally, numbers must parse as unsigned decimals,
// and a failed save must leave the target file and directory as they were.
constexpr uint32_t kPort = QOR_NO_PORT;

std::string lastError() { return Qor_GetLastErrorDescription(); }

// A document and two cursors that free themselves.
struct Parsed {
  // text_ keeps the bytes passed to Open for the object's whole life; data() gives the non-const
  // pointer that overload takes.
  explicit Parsed(std::string text) : text_(std::move(text)) {
    EXPECT_EQ(Qor_Xml_Document_Open(kPort, text_.data(), uint32_t(text_.size()), &document), 0u) << lastError();
    Qor_Xml_Node_Alloc(kPort, &node);
    Qor_Xml_Node_Alloc(kPort, &other);
  }
  Parsed() {
    // The port-less overload opens an empty document, for tests that build their own tree.
    Qor_Xml_Document_Open(&document);
    Qor_Xml_Node_Alloc(kPort, &node);
    Qor_Xml_Node_Alloc(kPort, &other);
  }
  ~Parsed() {
    Qor_Xml_Node_Free(node);
    Qor_Xml_Node_Free(other);
    Qor_Xml_Document_Close(document);
  }
  std::string text_;
  void* document = nullptr;
  void* node = nullptr;
  void* other = nullptr;
};

// The element's "name" child, the tests' way to tell elements apart.
std::string nameOf(void* node) {
  // The return code is ignored; the buffer starts empty for the cases where nothing is copied into
  // it.
  char name[64] = "";
  Qor_Xml_Node_GetValue_Char(kPort, node, "name", sizeof name, name);
  return name;
}

TEST(LvdsXmlLayer, AnIndexedLookupSearchesTheWholeDocumentAndNoNameChangesTheQuery) {
  Parsed doc(
      "<Root>"
      "<A><Channel><name>a1</name></Channel><Channel><name>a2</name></Channel></A>"
      "<B><Channel><name>b1</name></Channel><Channel><name>b2</name></Channel><Channel><name>b3</name></Channel>"
      "<Deep><Channel><name>d1</name></Channel></Deep></B>"
      "</Root>");
  ASSERT_EQ(Qor_Xml_Node_Get_ByIndex(kPort, doc.document, "B", 0, &doc.node), 0u) << lastError();
  // From any node: the first element in the document's order that is the second "Channel" of its parent.
  ASSERT_EQ(Qor_Xml_Node_Get_ByIndex(kPort, doc.node, "Channel", 1, &doc.other), 0u) << lastError();
  // The cursor stands at B, yet index 1 finds a2 under A, the earlier match in document order.
  EXPECT_EQ(nameOf(doc.other), "a2");
  // b3 is the only third Channel of any parent.
  ASSERT_EQ(Qor_Xml_Node_Get_ByIndex(kPort, doc.node, "Channel", 2, &doc.other), 0u);
  EXPECT_EQ(nameOf(doc.other), "b3");
  ASSERT_EQ(Qor_Xml_Node_Get_ByIndex(kPort, doc.document, "Channel", 0, &doc.other), 0u);
  EXPECT_EQ(nameOf(doc.other), "a1");

  // No parent has a fourth Channel. The other names hold path or wildcard syntax that must match
  // as literal element names, so each finds nothing.
  const struct {
    const char* name;
    uint32_t index;
  } missing[] = {
      {"Channel", 3},
      {"Channel", 0xFFFFFFFF},  // position 4294967296, not the first
      {"Channel]|//A[1", 0},
      {"*", 0},
      {"", 0},
      {"Root/A", 0},
  };
  for (const auto& c : missing) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Qor_Xml_Node_Get_ByIndex(kPort, doc.document, c.name, c.index, &doc.other),
              QOR_LVDS_XML_ERR_NODE_NOT_FOUND);
    // The error text quotes the name as given and the index in decimal, as in 'Channel' #3 was not
    // found.
    EXPECT_NE(lastError().find("'" + std::string(c.name) + "' #" + std::to_string(c.index) + " was not found"),
              std::string::npos)
        << lastError();
    // The port-less overloads return bool instead of a code.
    EXPECT_FALSE(Qor_Xml_Node_GetChildByName(doc.other, "name", &doc.node))
        << "the failed lookup left the cursor empty";
  }
  // A null document is a file error, not a missing node.
  EXPECT_EQ(Qor_Xml_Node_Get_ByIndex(kPort, nullptr, "A", 0, &doc.other), QOR_LVDS_XML_ERR_FILE);
  EXPECT_NE(lastError().find("invalid document pointer"), std::string::npos);
}

TEST(LvdsXmlLayer, CursorsMoveDownAndUpAndDocumentsStandForTheirRoot) {
  Parsed doc;
  ASSERT_EQ(Qor_Xml_Node_AddChild(kPort, doc.document, "Root", &doc.node), 0u);
  // Passing one cursor as both parent and output moves it to the new child; GetParent below moves
  // it back.
  ASSERT_EQ(Qor_Xml_Node_AddChild(kPort, doc.node, "Level", &doc.node), 0u);  // one cursor, moved down
  // The uint8_t 65 is saved as the number 65, not as a character.
  ASSERT_EQ(Qor_Xml_Node_AddChild(kPort, doc.node, "Value", uint8_t{65}, &doc.other), 0u);
  ASSERT_EQ(Qor_Xml_Node_GetParent(kPort, doc.node, &doc.node), 0u);  // and up
  // The < is escaped on save, as the expected file shows.
  ASSERT_EQ(Qor_Xml_Node_AddChild(kPort, doc.node, "Text", "x < y", &doc.other), 0u);
  const char* names[] = {"A", "B"};
  const uint8_t values[] = {1, 2};
  ASSERT_EQ(Qor_Xml_Node_GetChildByName(kPort, doc.node, "Level", &doc.other), 0u);
  EXPECT_TRUE(Qor_Xml_Node_GetChildByName(doc.other, "Value", &doc.other));
  // No second Value follows, and the failed step leaves doc.other empty for the checks below.
  EXPECT_FALSE(Qor_Xml_Node_GetNextByName(doc.other, "Value", &doc.other));
  EXPECT_EQ(Qor_Xml_Node_GetChildByName(kPort, doc.node, "Missing", &doc.other), QOR_LVDS_XML_ERR_NODE_NOT_FOUND);
  EXPECT_NE(lastError().find("could not find node 'Missing' within parent node 'Root'"), std::string::npos);
  // Through an empty cursor nothing is found and nothing is made.
  EXPECT_EQ(Qor_Xml_Node_GetChildByName(kPort, doc.other, "Value", &doc.other), QOR_LVDS_XML_ERR_NODE_NOT_FOUND);
  EXPECT_EQ(Qor_Xml_Node_AddChild(kPort, doc.other, "Lost", &doc.other), QOR_LVDS_XML_ERR_NODE);
  EXPECT_NE(lastError().find("could not append node 'Lost'"), std::string::npos);
  // The document itself has no parent to move to.
  EXPECT_EQ(Qor_Xml_Node_GetParent(kPort, doc.document, &doc.other), QOR_LVDS_XML_ERR_NODE_NOT_FOUND);

  // A handle of the wrong kind is refused, not used.
  EXPECT_EQ(Qor_Xml_Node_AddChild(kPort, doc.document, "X", &doc.document), QOR_LVDS_XML_ERR_NODE);
  EXPECT_EQ(Qor_Xml_Document_Save(kPort, doc.node, "/tmp/never"), QOR_LVDS_XML_ERR_FILE);
  Qor_Xml_Node_Free(doc.document);   // ignored: no cursor
  Qor_Xml_Document_Close(doc.node);  // ignored: no document

  TemporaryDirectory directory;
  const std::string path = directory.file("saved.xml");
  ASSERT_EQ(Qor_Xml_Node_AddChild(kPort, doc.node, "Level", &doc.other), 0u);
  ASSERT_EQ(lvds::xml::addChildren(kPort, doc.other, 2, names, values), 0u);  // the cursors stay
  ASSERT_EQ(Qor_Xml_Document_Save(kPort, doc.document, path.c_str()), 0u) << lastError();
  // The save writes the declaration line and indents each level with one tab.
  EXPECT_EQ(readFile(path),
            "<?xml version=\"1.0\"?>\n<Root>\n\t<Level>\n\t\t<Value>65</Value>\n\t</Level>\n\t<Text>x &lt; y</Text>\n"
            "\t<Level>\n\t\t<A>1</A>\n\t\t<B>2</B>\n\t</Level>\n</Root>\n");
}

TEST(LvdsXmlLayer, ValuesAreDecimalNumbersInTheirRangeWithoutSign) {
  // Parsing is decimal and stops at the first non-digit, so "0x10" gives 0 and "12abc" gives 12. A
  // leading + is accepted but a minus is not. Values past 65535, however long, are refused rather
  // than wrapped.
  const struct {
    const char* text;
    uint32_t code;
    uint16_t value;
  } cases[] = {
      {"12", 0, 12},
      {"12abc", 0, 12},  // what follows the number is ignored
      {" \t42", 0, 42},
      {"+7", 0, 7},
      {"0x10", 0, 0},
      {"65535", 0, 65535},
      {"", QOR_LVDS_XML_ERR_NODE_NOT_FOUND, 0},  // empty counts as missing
      {"abc", QOR_LVDS_XML_ERR_PARSER, 0},
      {"70000", QOR_LVDS_XML_ERR_PARSER, 0},
      {"-1", QOR_LVDS_XML_ERR_PARSER, 0},  // not 65535
      {"-0", QOR_LVDS_XML_ERR_PARSER, 0},
      {"99999999999999999999999", QOR_LVDS_XML_ERR_PARSER, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // The same text goes into an element and an attribute, so one case checks both paths.
    Parsed doc(std::string("<R><V>") + c.text + "</V><E a=\"" + c.text + "\"/></R>");
    ASSERT_EQ(Qor_Xml_Node_Get_ByIndex(kPort, doc.document, "R", 0, &doc.node), 0u);
    const char* names[] = {"V"};
    uint16_t value = 0xBEEF;
    EXPECT_EQ(Qor_Xml_Node_GetValues(kPort, doc.node, 1, names, &value), c.code);
    // On any failure the output keeps its 0xBEEF marker.
    EXPECT_EQ(value, c.code == 0 ? c.value : 0xBEEF);
    if (c.code == QOR_LVDS_XML_ERR_PARSER) {
      EXPECT_NE(lastError().find("could not convert value of 'V'"), std::string::npos) << lastError();
    }
    // An attribute: the same rule, every failure "attribute not found".
    ASSERT_EQ(Qor_Xml_Node_GetChildByName(kPort, doc.node, "E", &doc.other), 0u);
    value = 0xBEEF;
    // Every attribute failure, whether empty, unparsable or out of range, gives
    // ATTRIBUTE_NOT_FOUND.
    EXPECT_EQ(Qor_Xml_Node_GetAttributeValue(kPort, doc.other, "a", &value),
              c.code == 0 ? 0u : QOR_LVDS_XML_ERR_ATTRIBUTE_NOT_FOUND);
    EXPECT_EQ(value, c.code == 0 ? c.value : 0xBEEF);
  }

  Parsed doc("<R><A>1</A><C>3</C><E v=\"1.10\" w=\"1,10\" x=\"nan\"/></R>");
  ASSERT_EQ(Qor_Xml_Node_Get_ByIndex(kPort, doc.document, "R", 0, &doc.node), 0u);
  // A count of 0 with null arrays does nothing and succeeds.
  EXPECT_EQ(Qor_Xml_Node_GetValues(kPort, doc.node, 0, nullptr, nullptr), 0u);
  const char* names[] = {"A", "B", "C"};
  uint16_t values[] = {0, 0, 0xBEEF};
  // Lookups go in order and stop at the first missing name: A's 1 is already stored and C's slot
  // keeps its marker.
  EXPECT_EQ(Qor_Xml_Node_GetValues(kPort, doc.node, 3, names, values), QOR_LVDS_XML_ERR_NODE_NOT_FOUND);
  EXPECT_NE(lastError().find("could not find node 'B' within parent node 'R'"), std::string::npos);
  EXPECT_EQ(values[0], 1);
  EXPECT_EQ(values[2], 0xBEEF);

  ASSERT_EQ(Qor_Xml_Node_GetChildByName(kPort, doc.node, "E", &doc.other), 0u);
  double version = 0;
  // "1.10" must read as 1.1 whatever the process's locale.
  EXPECT_EQ(Qor_Xml_Node_GetAttributeValue(kPort, doc.other, "v", &version), 0u);
  EXPECT_DOUBLE_EQ(version, 1.1);
  EXPECT_EQ(Qor_Xml_Node_GetAttributeValue(kPort, doc.other, "w", &version), 0u);
  EXPECT_DOUBLE_EQ(version, 1.0);  // the comma ends the number
  // A non-numeric value is reported as not found, with a conversion text.
  EXPECT_EQ(Qor_Xml_Node_GetAttributeValue(kPort, doc.other, "x", &version), QOR_LVDS_XML_ERR_ATTRIBUTE_NOT_FOUND);
  EXPECT_NE(lastError().find("could not convert value of attribute 'x'"), std::string::npos);
  EXPECT_EQ(Qor_Xml_Node_GetAttributeValue(kPort, doc.other, "y", &version), QOR_LVDS_XML_ERR_ATTRIBUTE_NOT_FOUND);
  EXPECT_NE(lastError().find("attribute 'y' was not found"), std::string::npos);

  // A text is cut to the buffer, never past it.
  Parsed text("<R><Name>abcdef</Name></R>");
  ASSERT_EQ(Qor_Xml_Node_Get_ByIndex(kPort, text.document, "R", 0, &text.node), 0u);
  char buffer[8];
  std::memset(buffer, 'Z', sizeof buffer);
  // A size of 4 allows three characters and the terminator; buffer[4] keeps its 'Z', so nothing is
  // written past the given size.
  EXPECT_EQ(Qor_Xml_Node_GetValue_Char(kPort, text.node, "Name", 4, buffer), 0u);
  EXPECT_STREQ(buffer, "abc");
  EXPECT_EQ(buffer[4], 'Z');
}

TEST(LvdsXmlLayer, AFileThatCannotBeLoadedIsTriedFiveTimes) {
  TemporaryDirectory directory;
  // The pointer starts non-null, so the failed open is seen to set it to nullptr.
  void* document = reinterpret_cast<void*>(1);
  const std::string missing = directory.file("missing.xml");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Qor_Xml_Document_Open(kPort, missing.c_str(), &document), QOR_LVDS_XML_ERR_FILE);
  // The five tries must take at least 5 ms in all.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 5ms);
  EXPECT_EQ(document, nullptr);
  // The text carries the system's error text for the missing file.
  EXPECT_NE(lastError().find("could not load '" + missing + "' - No such file or directory"), std::string::npos)
      << lastError();

  const std::string damaged = directory.file("damaged.xml");
  ASSERT_TRUE(writeFile(damaged, "<A><B></A>"));
  EXPECT_EQ(Qor_Xml_Document_Open(kPort, damaged.c_str(), &document), QOR_LVDS_XML_ERR_FILE);
  // A file that exists but does not parse reports the parser's own message.
  EXPECT_NE(lastError().find("could not load '" + damaged + "' - Start-end tags mismatch"), std::string::npos)
      << lastError();
  std::string buffer = "<A>";
  // Memory input has no path, so its failure text says "xml data".
  EXPECT_EQ(Qor_Xml_Document_Open(kPort, buffer.data(), uint32_t(buffer.size()), &document), QOR_LVDS_XML_ERR_FILE);
  EXPECT_NE(lastError().find("could not load xml data - "), std::string::npos) << lastError();

  EXPECT_EQ(Qor_Xml_Document_Open(kPort, directory.path().c_str(), &document), QOR_LVDS_XML_ERR_FILE);
  EXPECT_NE(lastError().find("no regular file"), std::string::npos) << lastError();
}

TEST(LvdsXmlLayer, AFailedSaveLeavesTheFileAsItWas) {
  TemporaryDirectory directory;
  const std::string path = directory.file("config.xml");
  ASSERT_TRUE(writeFile(path, "<Good/>\n"));
  Parsed doc;
  ASSERT_EQ(Qor_Xml_Node_AddChild(kPort, doc.document, "Root", &doc.node), 0u);
  // 2000 entries make the saved file far larger than the 1024-byte limit set below.
  for (int i = 0; i < 2000; ++i)
    ASSERT_EQ(Qor_Xml_Node_AddChild(kPort, doc.node, "Entry", uint32_t(i), &doc.other), 0u);
  // The disk is full, as far as the writer can tell.
  ChildProcess writer([&] {
    // Ignoring SIGXFSZ makes a write past the size limit fail with an error instead of killing the
    // child.
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{1024, 1024};
    // The limit applies only in the child process, so the test's own later file access is
    // unaffected.
    setrlimit(RLIMIT_FSIZE, &limit);
    return Qor_Xml_Document_Save(kPort, doc.document, path.c_str()) == QOR_LVDS_XML_ERR_FILE ? 0 : 1;
  });
  EXPECT_EQ(writer.wait(10s), 0);
  // The old content and a single directory entry show that no partial or extra file was left.
  EXPECT_EQ(readFile(path), "<Good/>\n");
  EXPECT_EQ(directory.entries(), std::vector<std::string>{"config.xml"});

  const std::string elsewhere = directory.file("missing/config.xml");
  // A missing directory is also a file error, and its text names the target path.
  EXPECT_EQ(Qor_Xml_Document_Save(kPort, doc.document, elsewhere.c_str()), QOR_LVDS_XML_ERR_FILE);
  EXPECT_NE(lastError().find("could not safe file '" + elsewhere + "'"), std::string::npos) << lastError();
}

}  // namespace
}  // namespace qor::test
