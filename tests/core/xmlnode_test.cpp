#include "core/xmlnode.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

QString Names(const std::list<CAttribute*>& list) {
  QString out;
  for (const CAttribute* a : list)
    out += a->GetName();
  return out;
}

TEST(XmlNode, ListsHoldTheNewestFirstAndTheCursorsWalkThem) {
  CNode node;
  EXPECT_TRUE(node.AddAttribute(QStringLiteral("x"), QStringLiteral("1")));
  EXPECT_TRUE(node.AddAttribute(QStringLiteral("y"), QStringLiteral("2")));
  EXPECT_EQ(node.GetNextAttribute()->GetName(), QStringLiteral("y"));
  EXPECT_EQ(node.GetNextAttribute()->GetName(), QStringLiteral("x"));
  EXPECT_EQ(node.GetNextAttribute(), nullptr);

  CNode* a = node.AddChild();
  a->SetName(QStringLiteral("a"));
  CNode* b = node.AddChild();
  b->SetName(QStringLiteral("b"));
  EXPECT_EQ(node.GetNextChild(), b);
  EXPECT_EQ(node.GetNextChild(), a);
  EXPECT_EQ(node.GetNextChild(), nullptr);
  EXPECT_EQ(a->GetParent(), &node);
  EXPECT_FALSE(a->IsRoot());
  EXPECT_TRUE(node.IsRoot());

  // A node handed over keeps no parent and leaves the iteration cursor where it was.
  CNode* c = node.AddChildNode(new CNode);
  EXPECT_EQ(c->GetParent(), nullptr);
  EXPECT_EQ(node.GetNextChild(), nullptr);
  EXPECT_EQ(node.AddChildNode(nullptr), nullptr);
  EXPECT_EQ(node.GetChildren(), (std::list<CNode*>{c, b, a}));
}

TEST(XmlNode, PreviousAttributeStopsShortOfTheFirst) {
  CNode node;
  EXPECT_EQ(node.GetPrevAttribute(), nullptr);  // empty
  node.AddAttribute(QStringLiteral("x"), QString());
  node.AddAttribute(QStringLiteral("y"), QString());
  node.AddAttribute(QStringLiteral("z"), QString());
  // Right after an add the cursor is at the first attribute: null, and it stays.
  EXPECT_EQ(node.GetPrevAttribute(), nullptr);
  EXPECT_EQ(node.GetNextAttribute()->GetName(), QStringLiteral("z"));
  for (int i = 0; i < 3; ++i)
    node.GetNextAttribute();  // to the end
  EXPECT_EQ(node.GetPrevAttribute()->GetName(), QStringLiteral("x"));
  EXPECT_EQ(node.GetPrevAttribute()->GetName(), QStringLiteral("y"));
  EXPECT_EQ(node.GetPrevAttribute(), nullptr);  // arrived at z, the first
  EXPECT_EQ(node.GetNextAttribute()->GetName(), QStringLiteral("z"));
}

TEST(XmlNode, SettersRefuseEmptyTextsAndKeepWhatTheyHad) {
  CNode node;
  EXPECT_TRUE(node.GetName().isNull());
  EXPECT_FALSE(node.SetName(QString()));
  EXPECT_TRUE(node.SetName(QStringLiteral("a")));
  EXPECT_FALSE(node.SetName(QStringLiteral("")));
  EXPECT_EQ(node.GetName(), QStringLiteral("a"));
  EXPECT_FALSE(node.SetValue(QStringLiteral("")));
  EXPECT_TRUE(node.GetValue().isNull());
  EXPECT_FALSE(node.SetParent(nullptr));
  EXPECT_FALSE(node.AddAttribute(nullptr));
  EXPECT_FALSE(node.AddAttribute(QString(), QStringLiteral("v")));

  // An empty value leaves the attribute without one.
  EXPECT_TRUE(node.AddAttribute(QStringLiteral("n"), QStringLiteral("")));
  EXPECT_TRUE(node.FindAttribute(QStringLiteral("n"))->GetValue().isNull());
  EXPECT_EQ(node.FindAttribute(QStringLiteral("N")), nullptr);  // letter case counts

  CNode comment;
  EXPECT_TRUE(comment.SetComment(QStringLiteral("")));
  EXPECT_TRUE(comment.IsComment());
  EXPECT_EQ(comment.GetName(), QStringLiteral("Comment"));
  EXPECT_TRUE(comment.GetValue().isNull());
  EXPECT_FALSE(comment.IsClosed());
  EXPECT_TRUE(comment.SetClosed());
  EXPECT_TRUE(comment.IsClosed());
}

TEST(XmlNode, TheAttributeAddedLastWinsANameSearch) {
  CNode node;
  node.AddAttribute(QStringLiteral("x"), QStringLiteral("1"));
  node.AddAttribute(QStringLiteral("y"), QStringLiteral("0"));
  node.AddAttribute(QStringLiteral("x"), QStringLiteral("2"));
  EXPECT_EQ(node.FindAttribute(QStringLiteral("x"))->GetValue(), QStringLiteral("2"));
  EXPECT_EQ(Names(node.GetAttributes()), QStringLiteral("xyx"));
}

TEST(XmlNode, AttributeCopiesAndComparisons) {
  CAttribute a;
  a.SetName(QStringLiteral("b"));
  a.SetValue(QStringLiteral("1"));
  CAttribute copy(&a);
  EXPECT_EQ(copy.GetName(), QStringLiteral("b"));
  EXPECT_EQ(copy.GetValue(), QStringLiteral("1"));
  EXPECT_TRUE(CAttribute(nullptr).GetName().isNull());

  // Assignment goes through the setters: an unset value of the source keeps ours.
  CAttribute named;
  named.SetName(QStringLiteral("a"));
  copy = named;
  EXPECT_EQ(copy.GetName(), QStringLiteral("a"));
  EXPECT_EQ(copy.GetValue(), QStringLiteral("1"));

  EXPECT_TRUE(named < a);
  EXPECT_TRUE(a > named);
  EXPECT_TRUE(copy == named);
  EXPECT_TRUE(a == QStringLiteral("b"));
  EXPECT_FALSE(a == QStringLiteral("B"));
}

// Deleting a root frees the tree below it, attributes included; ASan reports anything left over
// or freed twice.
TEST(XmlNode, CopiesShareTheObjectsAndEachIsFreedOnce) {
  auto root = std::make_unique<CNode>();
  root->SetName(QStringLiteral("r"));
  root->SetValue(QStringLiteral("v"));
  root->AddAttribute(QStringLiteral("x"), QStringLiteral("1"));
  CNode* child = root->AddChild();
  child->AddChild()->AddAttribute(QStringLiteral("deep"), QStringLiteral("1"));

  auto copy = std::make_unique<CNode>(root.get());
  EXPECT_EQ(copy->GetName(), QStringLiteral("r"));
  EXPECT_EQ(copy->GetValue(), QStringLiteral("v"));
  EXPECT_EQ(copy->GetParent(), nullptr);
  EXPECT_EQ(copy->GetNextChild(), child);
  EXPECT_EQ(copy->FindAttribute(QStringLiteral("x")), root->FindAttribute(QStringLiteral("x")));

  // The copy goes first: the original's objects stay whole. Then the original goes with them.
  copy.reset();
  EXPECT_EQ(root->FindAttribute(QStringLiteral("x"))->GetValue(), QStringLiteral("1"));
  EXPECT_EQ(child->GetParent(), root.get());

  // The other way round: the shared child outlives the original and loses its parent.
  auto second = std::make_unique<CNode>(*root);
  root.reset();
  EXPECT_EQ(child->GetParent(), nullptr);
  EXPECT_EQ(second->FindAttribute(QStringLiteral("x"))->GetValue(), QStringLiteral("1"));

  // Assignment drops the replaced lists and restarts the cursors on the new ones.
  CNode other;
  other.AddChild();
  other.AddAttribute(QStringLiteral("y"), QStringLiteral("2"));
  other.GetNextChild();
  other = *second;
  EXPECT_EQ(other.GetName(), QStringLiteral("r"));
  EXPECT_EQ(other.GetNextChild(), child);
  EXPECT_EQ(other.FindAttribute(QStringLiteral("y")), nullptr);
  EXPECT_EQ(other.GetNextAttribute()->GetName(), QStringLiteral("x"));
  other = &other;  // itself: nothing changes
  EXPECT_EQ(other.GetChildren().size(), 1u);
}

TEST(XmlNode, AVeryDeepTreeIsFreedWithoutDeepRecursion) {
  auto root = std::make_unique<CNode>();
  CNode* cur = root.get();
  for (int i = 0; i < 100000; ++i)
    cur = cur->AddChild();
  cur->AddAttribute(QStringLiteral("a"), QStringLiteral("b"));
  root.reset();  // a recursive destructor would overflow the stack here
}

}  // namespace
