// Documents and nodes: loading, walking, changing and saving.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <string>

#include "qor_test/files.hpp"
#include "xml_test_support.hpp"

namespace {

using namespace qor::xml::test;
using qor::test::readFile;
using qor::test::writeFile;

// A missing file fails to load and leaves no document data. CreateConfigFile writes a skeleton the
// first time, and the second time it loads the file that is already there without overwriting it.
TEST(XmlDocument, CreateConfigFileStartsAnEmptyConfigurationAndKeepsAFileThatExists) {
  TempDirectory directory;
  const std::string path = directory.file("interfaces.xml");
  {
    Document missing;
    EXPECT_EQ(Qor_Xml_Document_LoadFile(path.c_str(), &missing.document), QOR_XML_ERR_FILE);
    EXPECT_EQ(missing.document.data, nullptr);
  }
  {
    Document created;
    ASSERT_EQ(Qor_Xml_InterfaceConfig_CreateConfigFile(path.c_str(), &created.document), 0u);
    Qor_Xml_Node_t interfaces = Qor_Xml_Node_Alloc();
    EXPECT_TRUE(Qor_Xml_Node_GetChildByName(created.document.node, QOR_XML_INTERFACES, &interfaces));
    EXPECT_TRUE(Qor_Xml_Node_GetChildByName(interfaces, QOR_XML_CONFIGURATION, nullptr));
  }
  // The saved form is pugixml's indented output with two spaces per level, and the empty Name is
  // written as "<Name />".
  EXPECT_EQ(readFile(path),
            "<?xml version=\"1.0\"?>\n<Interfaces>\n  <Configuration>\n    <Name />\n"
            "  </Configuration>\n</Interfaces>\n");

  // Created by someone else meanwhile: that file is the one loaded.
  ASSERT_TRUE(writeFile(path, "<Interfaces><Configuration><Name>lab</Name></Configuration></Interfaces>"));
  {
    Document existing;
    ASSERT_EQ(Qor_Xml_InterfaceConfig_CreateConfigFile(path.c_str(), &existing.document), 0u);
  }
  // Eight bytes hold "lab" and its NUL, so copying the name out succeeds.
  char name[8];
  EXPECT_EQ(Qor_Xml_InterfaceConfig_ConfigurationName_Get(path.c_str(), sizeof name, name), 0u);
  EXPECT_STREQ(name, "lab");
}

// Walks siblings by name, reads and writes values, inserts, appends and clears nodes, then checks
// the exact saved text.
TEST(XmlDocument, WalkChangeAndSave) {
  TempDirectory directory;
  const std::string path = directory.file("doc.xml");
  ASSERT_TRUE(writeFile(path,
                        "<Interfaces><Configuration/><Interface id=\"a\"><V>1</V></Interface><Other/>"
                        "<Interface id=\"b\"><V>2</V></Interface></Interfaces>"));
  Document file;
  ASSERT_EQ(Qor_Xml_Document_LoadFile(path.c_str(), &file.document), 0u);
  Qor_Xml_Node_t interfaces = Qor_Xml_Node_Alloc(), configuration = Qor_Xml_Node_Alloc();
  Qor_Xml_Node_t a = Qor_Xml_Node_Alloc(), b = Qor_Xml_Node_Alloc(), none = Qor_Xml_Node_Alloc();
  ASSERT_TRUE(Qor_Xml_Node_GetChildByName(file.document.node, "Interfaces", &interfaces));
  EXPECT_EQ(Qor_Xml_Node_GetNumberOfChildNodes(interfaces, "Interface"), 2u);
  ASSERT_TRUE(Qor_Xml_Node_GetChildByName(interfaces, "Configuration", &configuration));
  // GetNextByName searches the following siblings, so it starts at Configuration and finds the
  // first Interface.
  ASSERT_TRUE(Qor_Xml_Node_GetNextByName(configuration, "Interface", &a));
  ASSERT_TRUE(Qor_Xml_Node_GetNextByName(a, "Interface", &b));  // past "Other"
  EXPECT_FALSE(Qor_Xml_Node_GetNextByName(b, "Interface", &none));
  // A failed lookup also sets the out handle to null.
  EXPECT_EQ(none, nullptr);
  EXPECT_FALSE(Qor_Xml_Node_GetChildByName(a, "Missing", &none));

  const char* const names[] = {"V"};
  // Only n values are written: values[1] keeps its 99.
  uint32_t values[2] = {0, 99};
  ASSERT_EQ(Qor_Xml_NodeValues_GetFromNode_U32(b, 1, names, values), 0u);
  EXPECT_EQ(values[0], 2u);
  EXPECT_EQ(values[1], 99u);

  Qor_Xml_Node_t value = Qor_Xml_Node_Alloc(), first = Qor_Xml_Node_Alloc(), second = Qor_Xml_Node_Alloc();
  ASSERT_TRUE(Qor_Xml_Node_GetChildByName(a, "V", &value));
  // The largest u32 is written in decimal.
  EXPECT_EQ(Qor_Xml_NodeValue_Set_U32(value, 4294967295u), 0u);
  // Both inserts add siblings. A new Interface goes before b, and then "New" goes before that new
  // Interface, which gives Other, New, Interface, b in the saved output.
  EXPECT_EQ(Qor_Xml_Node_InsertChildBefore(b, "Interface", &first), 0u);
  EXPECT_EQ(Qor_Xml_Node_InsertChildBefore2(first, "New", &second), 0u);
  // A null out handle is accepted when the caller does not need the new node.
  EXPECT_EQ(Qor_Xml_Node_AppendChild(interfaces, "Last", nullptr), 0u);
  EXPECT_EQ(Qor_Xml_Node_RemoveChildren(b), 0u);
  EXPECT_EQ(Qor_Xml_NodeAttributes_Clear(b), 0u);
  // The three are a, the inserted Interface and b, which is now empty and has lost its id.
  EXPECT_EQ(Qor_Xml_Node_GetNumberOfChildNodes(interfaces, "Interface"), 3u);
  ASSERT_EQ(Qor_Xml_Document_Save(file.document, path.c_str()), 0u);
  EXPECT_EQ(readFile(path),
            "<?xml version=\"1.0\"?>\n<Interfaces>\n  <Configuration />\n"
            "  <Interface id=\"a\">\n    <V>4294967295</V>\n  </Interface>\n  <Other />\n"
            "  <New />\n  <Interface />\n  <Interface />\n  <Last />\n</Interfaces>\n");
}

// Each call below gets a null node, a missing or empty name, or the document node where an element
// is needed, and each must return QOR_XML_ERR_NODE rather than crash.
TEST(XmlDocument, CallsWithoutANodeFailCleanly) {
  TempDirectory directory;
  const std::string path = directory.file("doc.xml");
  ASSERT_TRUE(writeFile(path, "<Interfaces/>"));
  Document file;
  ASSERT_EQ(Qor_Xml_Document_LoadFile(path.c_str(), &file.document), 0u);
  const char* const names[] = {"V"};
  uint32_t value = 0;
  Qor_Xml_Node_t out = Qor_Xml_Node_Alloc();
  // Each call is labelled so that SCOPED_TRACE names the one that fails.
  const std::pair<const char*, std::function<uint32_t()>> calls[] = {
      {"values", [&] { return Qor_Xml_NodeValues_GetFromNode_U32(nullptr, 1, names, &value); }},
      {"set", [] { return Qor_Xml_NodeValue_Set_U32(nullptr, 1); }},
      {"set on the document", [&] { return Qor_Xml_NodeValue_Set_U32(file.document.node, 1); }},
      {"insert", [&] { return Qor_Xml_Node_InsertChildBefore(nullptr, "X", &out); }},
      {"insert before the document", [&] { return Qor_Xml_Node_InsertChildBefore2(file.document.node, "X", &out); }},
      {"insert without name", [&] { return Qor_Xml_Node_InsertChildBefore(file.document.node, "", &out); }},
      {"append", [&] { return Qor_Xml_Node_AppendChild(nullptr, "X", &out); }},
      {"append without name", [&] { return Qor_Xml_Node_AppendChild(file.document.node, nullptr, &out); }},
      {"remove children", [] { return Qor_Xml_Node_RemoveChildren(nullptr); }},
      {"clear attributes", [] { return Qor_Xml_NodeAttributes_Clear(nullptr); }},
      {"save without document", [&] { return Qor_Xml_Document_Save(Qor_Xml_Document_t{}, path.c_str()); }},
  };
  for (const auto& [name, call] : calls) {
    SCOPED_TRACE(name);
    EXPECT_EQ(call(), QOR_XML_ERR_NODE);
  }
  // Lookups and counts report failure through their return values, and they set the out handle to
  // null.
  EXPECT_FALSE(Qor_Xml_Node_GetChildByName(nullptr, "Interfaces", &out));
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(Qor_Xml_Node_GetNumberOfChildNodes(nullptr, "Interfaces"), 0u);
  // Freeing a null document must do nothing.
  Qor_Xml_Document_Free(nullptr);
}

struct NumberCase {
  const char* text;
  uint32_t result;
  uint32_t value;
};

// Each case is written as the only child of an R element, then read back through the public reader
// for u32 values.
TEST(XmlDocument, NumbersAreReadStrictly) {
  const NumberCase cases[] = {
      {"<V>7</V>", 0, 7},
      {"<V>\n  42 </V>", 0, 42},
      {"<V>0x1f</V>", 0, 0x1F},
      {"<V>4294967295</V>", 0, 4294967295u},
      {"<V>4294967296</V>", QOR_XML_ERR_PARSER, 0},
      {"<V>0x100000000</V>", QOR_XML_ERR_PARSER, 0},
      {"<V>-1</V>", QOR_XML_ERR_PARSER, 0},
      {"<V>+1</V>", QOR_XML_ERR_PARSER, 0},
      {"<V>12abc</V>", QOR_XML_ERR_PARSER, 0},
      {"<V>1 2</V>", QOR_XML_ERR_PARSER, 0},
      {"<V>0x</V>", QOR_XML_ERR_PARSER, 0},
      {"<V/>", QOR_XML_ERR_PARSER, 0},
      {"<W>1</W>", QOR_XML_ERR_NODE_NOT_FOUND, 0},
  };
  TempDirectory directory;
  const std::string path = directory.file("numbers.xml");
  for (const NumberCase& c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_TRUE(writeFile(path, std::string("<R>") + c.text + "</R>"));
    Document file;
    ASSERT_EQ(Qor_Xml_Document_LoadFile(path.c_str(), &file.document), 0u);
    Qor_Xml_Node_t root = Qor_Xml_Node_Alloc();
    ASSERT_TRUE(Qor_Xml_Node_GetChildByName(file.document.node, "R", &root));
    const char* const names[] = {"V"};
    uint32_t value = 0;
    EXPECT_EQ(Qor_Xml_NodeValues_GetFromNode_U32(root, 1, names, &value), c.result);
    // The value is checked only for the cases that succeed.
    if (c.result == 0) {
      EXPECT_EQ(value, c.value);
    }
  }
}

struct LoadCase {
  const char* name;
  std::function<void(const std::string& path)> make;
  uint32_t result;
  const char* text;
};

// Each case gets a fresh directory, so a directory or file that one case makes does not affect the
// next.
TEST(XmlDocument, FilesThatCannotBeLoaded) {
  const LoadCase cases[] = {
      {"missing", [](const std::string&) {}, QOR_XML_ERR_FILE, "No such file or directory"},
      {"empty", [](const std::string& p) { writeFile(p, ""); }, QOR_XML_ERR_PARSER, "is damaged"},
      {"cut short", [](const std::string& p) { writeFile(p, "<Interfaces><Configuration><Na"); }, QOR_XML_ERR_PARSER,
       "is damaged"},
      {"no XML", [](const std::string& p) { writeFile(p, "[FILES]\ndeviceCfg = x\n"); }, QOR_XML_ERR_PARSER,
       "is damaged"},
      {"a directory", [](const std::string& p) { mkdir(p.c_str(), 0700); }, QOR_XML_ERR_FILE, "is no regular file"},
      {"too large", [](const std::string& p) { writeFile(p, "<R>" + std::string(17u << 20, ' ') + "</R>"); },
       QOR_XML_ERR_FILE, "is larger than"},
  };
  for (const LoadCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDirectory directory;
    const std::string path = directory.file("file.xml");
    // The "too large" case writes just over 17 MiB, which is more than kMaxFileSize.
    c.make(path);
    Document file;
    EXPECT_EQ(Qor_Xml_Document_LoadFile(path.c_str(), &file.document), c.result);
    // No failure leaves a half-loaded document behind.
    EXPECT_EQ(file.document.data, nullptr);
    // The error text must name the cause: errno text for a missing file, and the library's own
    // wording for the other cases.
    EXPECT_NE(std::string(Qor_Xml_GetLastErrorDescription()).find(c.text), std::string::npos)
        << Qor_Xml_GetLastErrorDescription();
  }
}

}  // namespace
