/*
 * Keeps an XML tree in linked lists of shared pointers, with a cursor over each node's attributes
 * and another over its children. New entries go in at the front, so a walk meets the newest first.
 * A copied node shares the entry objects with its source, so a change to an entry made through one
 * shows in the other. A child still has a single parent pointer, which owns nothing; a node that
 * lets go of its children clears the pointers that name it.
 */
#include "core/xmlnode.h"

#include <vector>

namespace {

// A field once set can be replaced but not emptied: storing an empty text over "a" leaves "a".
bool Store(QString& field, const QString& text) {
  if (text.isEmpty())
    return false;
  field = text;
  return true;
}

}  // namespace

CAttribute::CAttribute(const CAttribute* other) {
  if (other) {
    SetValue(other->m_value);
    SetName(other->m_name);
  }
}

// Passing the address picks the pointer overload, so this does not call itself.
CAttribute& CAttribute::operator=(const CAttribute& other) { return *this = &other; }

CAttribute& CAttribute::operator=(const CAttribute* other) {
  if (other && other != this) {
    SetName(other->m_name);
    SetValue(other->m_value);
  }
  return *this;
}

bool CAttribute::SetName(const QString& name) { return Store(m_name, name); }
bool CAttribute::SetValue(const QString& value) { return Store(m_value, value); }

bool CAttribute::operator<(const CAttribute& other) const {
  return QString::localeAwareCompare(m_name, other.m_name) < 0;
}
bool CAttribute::operator>(const CAttribute& other) const {
  return QString::localeAwareCompare(m_name, other.m_name) > 0;
}
bool CAttribute::operator==(const CAttribute& other) const {
  return QString::localeAwareCompare(m_name, other.m_name) == 0;
}
bool CAttribute::operator==(const QString& name) const {
  return QString::localeAwareCompare(m_name, name) == 0;
}

// The initializers read the lists, so each list must stay declared before its cursor. On an empty
// list begin equals end, and the first GetNext call gives null.
CNode::CNode() : m_attributeCursor(m_attributes.begin()), m_childCursor(m_children.begin()) {}

CNode::CNode(const CNode* other) : CNode() {
  if (!other)
    return;
  SetValue(other->m_value);
  SetName(other->m_name);
  CopyLists(*other);
}

CNode& CNode::operator=(const CNode& other) { return *this = &other; }

CNode& CNode::operator=(const CNode* other) {
  if (other && other != this) {
    SetName(other->m_name);
    SetValue(other->m_value);
    CopyLists(*other);
  }
  return *this;
}

// The cursors would point into the replaced lists: they start again.
void CNode::CopyLists(const CNode& other) {
  // The copies are taken while the old entries still live, so other may be a node inside this
  // one's own subtree. The shared children keep the parent pointer they had.
  ChildList children = other.m_children;
  AttributeList attributes = other.m_attributes;
  m_children.swap(children);
  m_attributes.swap(attributes);
  m_childCursor = m_children.begin();
  m_attributeCursor = m_attributes.begin();
  // The replaced entries are released here, through the same flat walk as the destructor.
  for (auto& child : children)
    if (child->m_parent == this)
      child->m_parent = nullptr;
  // The destructor of flat clears just the parent pointers that name flat, which is why those
  // naming this node are cleared first.
  CNode flat;
  flat.m_children.swap(children);
}

CNode::~CNode() {
  // A deep tree would overflow the stack if each node deleted its children: the last owner of
  // a node takes its children over first, so every node dies with an empty child list.
  std::vector<std::shared_ptr<CNode>> pending;
  auto takeChildren = [&pending](CNode& from) {
    for (auto& child : from.m_children) {
      if (child->m_parent == &from)
        child->m_parent = nullptr;  // it may live on in a copy's list
      pending.push_back(std::move(child));
    }
    from.m_children.clear();
  };
  takeChildren(*this);
  // For a chain A, B, C: A puts B in pending, B is popped, hands over C and dies empty, then C is
  // popped. The stack use does not grow with the depth.
  while (!pending.empty()) {
    std::shared_ptr<CNode> node = std::move(pending.back());
    pending.pop_back();
    // The local pointer counts as one owner, so 1 means nobody else holds the node. A node that a
    // copy still lists keeps its children.
    if (node.use_count() == 1)
      takeChildren(*node);
  }
}

bool CNode::SetName(const QString& name) { return Store(m_name, name); }
bool CNode::SetValue(const QString& value) { return Store(m_value, value); }

bool CNode::SetParent(CNode* parent) {
  if (!parent)
    return false;
  m_parent = parent;
  return true;
}

bool CNode::AddAttribute(CAttribute* attribute) {
  if (!attribute)
    return false;
  // The shared pointer will delete the attribute, so it must come from new and have no other
  // owner.
  m_attributes.push_front(std::shared_ptr<CAttribute>(attribute));
  m_attributeCursor = m_attributes.begin();
  return true;
}

bool CNode::AddAttribute(const QString& name, const QString& value) {
  if (name.isEmpty())
    return false;
  auto attribute = std::make_unique<CAttribute>();
  attribute->SetName(name);
  // An empty value is refused here, yet the attribute is still added, with a null value.
  attribute->SetValue(value);
  return AddAttribute(attribute.release());
}

CAttribute* CNode::FindAttribute(const QString& name) const {
  for (const auto& attribute : m_attributes)
    if (*attribute == name)
      return attribute.get();
  return nullptr;
}

// At the end this keeps giving null; it does not start over until an added attribute or an
// assignment resets the cursor.
CAttribute* CNode::GetNextAttribute() {
  if (m_attributeCursor == m_attributes.end())
    return nullptr;
  return (m_attributeCursor++)->get();
}

// With attributes X, Y, Z and the cursor at the end, the calls give Z, then Y, then null with the
// cursor on X; GetNextAttribute then gives X.
CAttribute* CNode::GetPrevAttribute() {
  if (m_attributeCursor == m_attributes.begin())
    return nullptr;
  --m_attributeCursor;
  if (m_attributeCursor == m_attributes.begin())
    return nullptr;
  return m_attributeCursor->get();
}

CNode* CNode::AddChild() {
  auto child = std::make_shared<CNode>();
  child->m_parent = this;
  m_children.push_front(std::move(child));
  m_childCursor = m_children.begin();
  return m_children.front().get();
}

// The node lands before the cursor, so a walk in progress does not meet it, even when the list was
// empty.
CNode* CNode::AddChildNode(CNode* node) {
  if (!node)
    return nullptr;
  m_children.push_front(std::shared_ptr<CNode>(node));  // the iteration cursor stays put
  return node;
}

CNode* CNode::GetNextChild() {
  if (m_childCursor == m_children.end())
    return nullptr;
  return (m_childCursor++)->get();
}

// A snapshot of borrowed pointers: later additions do not show in it, and a pointer is valid only
// while some node holds the entry. The iteration cursor is not moved.
std::list<CAttribute*> CNode::GetAttributes() const {
  std::list<CAttribute*> out;
  for (const auto& attribute : m_attributes)
    out.push_back(attribute.get());
  return out;
}

std::list<CNode*> CNode::GetChildren() const {
  std::list<CNode*> out;
  for (const auto& child : m_children)
    out.push_back(child.get());
  return out;
}

bool CNode::SetComment(const QString& text) {
  SetName(QStringLiteral("Comment"));
  // An empty text leaves the earlier value, and the node becomes a comment all the same.
  SetValue(text);
  m_comment = true;
  return true;
}

bool CNode::SetClosed() {
  m_closed = true;
  return true;
}
