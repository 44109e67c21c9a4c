#include "records/xml_order.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/report_fixture.h"

namespace cap {
namespace {

using testing::CapturedReport;

std::string summary(const std::string& body) {
  CapturedReport c;
  std::vector<std::uint8_t> exact(body.begin(), body.end());
  summarizeXMLOrder(c.report, ByteView(exact.data(), exact.size()));
  return c.out.text;
}

const std::string kProlog = "<?xml version=\"1.0\"?>";

TEST(XmlOrderSummary, StartTagThenItemsInDocumentOrder) {
  const std::string order = kProlog +
                            "\r\n<!-- export -->\r\n"
                            "<Order id=\"7\">\r\n"
                            "  <OrderNumberByMerchant>12</OrderNumberByMerchant>\r\n"
                            "  <RequisitionerID type=\"logon\">jdoe</RequisitionerID>\r\n"
                            "  <Status></Status>\r\n"
                            "  <Item>\r\n"
                            "    <ProductNumberByMerchant>  MAT-1 </ProductNumberByMerchant>\r\n"
                            "    <ItemProductQuantity>2</ItemProductQuantity>\r\n"
                            "    <ItemUnitPrice>9.95</ItemUnitPrice>\r\n"
                            "    <OrderNumberByBackend>4500017343</OrderNumberByBackend>\r\n"
                            "    <ItemNumberByBackend>10</ItemNumberByBackend>\r\n"
                            "    <Quantity>5</Quantity>\r\n"
                            "    <OrderNumberByNC>NC-1</OrderNumberByNC>\r\n"
                            "  </Item>\r\n"
                            "</Order>\r\n";
  // Leading spaces of a value go, trailing ones stay.
  EXPECT_EQ(summary(order),
            "<Order id=\"7\"> PO(12) C(jdoe) S()\n\tM(MAT-1 ) Q(2) P(9.95)\n\tO(4500017343) I(10) Q(5) PO(NC-1)");
}

TEST(XmlOrderSummary, TheRequisitionerKeyTakesOnlyItsOwnAttributeWrittenThatWay) {
  for (const char* tag : {"<RequisitionerID type=\"logon\">", "<RequisitionerID type='logon'>",
                          "<RequisitionerID  type=\"logon\">", "<RequisitionerID type=\"id\">", "<RequisitionerID>"}) {
    SCOPED_TRACE(tag);
    std::string out = summary(kProlog + "<O><A>x</A>" + tag + "jdoe</RequisitionerID></O>");
    bool isKey = std::string(tag) == "<RequisitionerID type=\"logon\">";
    EXPECT_EQ(out, isKey ? "<O> C(jdoe)" : "<O>");
  }
  // A key with attributes is no key; a longer name that begins with a key's
  // name is none either.
  EXPECT_EQ(summary(kProlog + "<O><Status code=\"1\">A</Status><Statuses>B</Statuses></O>"), "<O>");
}

TEST(XmlOrderSummary, TheStartTagIsWrittenWhenTheFirstChildOpens) {
  // Only text in the document element: no start tag.
  EXPECT_EQ(summary(kProlog + "<Order>text</Order>"), "");
  // Processing instructions and comments do not count as elements.
  EXPECT_EQ(summary(kProlog + "<!--c--><?pi?><Order\n  a=\"1\"><x/><Status>A</Status></Order>"),
            "<Order\n  a=\"1\"> S(A)");
  // After an empty element the depth is back at 1: the next element opens
  // depth 2 again, but the start tag is written once.
  EXPECT_EQ(summary(kProlog + "<Order><x/><y>1</y></Order>"), "<Order>");
  // A key before the first child (in the document element itself) is
  // written before the start tag would be.
  EXPECT_EQ(summary("<Status>X</Status>"), " S(X)");
}

TEST(XmlOrderSummary, LongValuesAndTagsAreCutAt1023Characters) {
  std::string longValue(2000, 'v');
  std::string out = summary(kProlog + "<O><Status>" + longValue + "</Status></O>");
  EXPECT_EQ(out, "<O> S(" + std::string(1023, 'v') + ")");
  std::string longTag = "O" + std::string(1100, 'a') + ">";
  out = summary(kProlog + "<" + longTag + "<x/></O>");
  EXPECT_EQ(out, "<" + longTag.substr(0, 1023));
  // A zero byte ends a value.
  EXPECT_EQ(summary(kProlog + "<O><Status>A" + std::string(1, '\0') + "B</Status></O>"), "<O> S(A)");
  EXPECT_EQ(summary(""), "");
}

}  // namespace
}  // namespace cap
