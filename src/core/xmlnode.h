// The XML document model: a tree of nodes (elements, comments, the document root) and the
// attributes of each element, as the XML text reader builds it.
#pragma once

#include <QString>
#include <list>
#include <memory>

// One attribute: a name and a value, each null until set.
class CAttribute {
public:
  CAttribute() = default;
  // Copies the other's value and name through the setters; nothing for null.
  explicit CAttribute(const CAttribute* other);
  CAttribute(const CAttribute& other) : CAttribute(&other) {}
  // Name, then value, through the setters: a null or empty text of the other leaves ours.
  CAttribute& operator=(const CAttribute& other);
  CAttribute& operator=(const CAttribute* other);

  const QString& GetName() const { return m_name; }
  const QString& GetValue() const { return m_value; }
  // False, with nothing changed, for a null or empty text.
  bool SetName(const QString& name);
  bool SetValue(const QString& value);

  // By name, locale-aware and case-sensitive.
  bool operator<(const CAttribute& other) const;
  bool operator>(const CAttribute& other) const;
  bool operator==(const CAttribute& other) const;
  bool operator==(const QString& name) const;

private:
  QString m_value;
  QString m_name;
};

// One node. Both lists insert at the front, so they hold their entries newest first. A node
// owns what it holds; the copying constructor and assignment share the other node's attribute
// and child objects, and each object is released when the last node holding it goes.
class CNode {
public:
  CNode();
  // Value and name through the setters, and the other's lists (the same objects); no parent.
  explicit CNode(const CNode* other);
  CNode(const CNode& other) : CNode(&other) {}
  // Name and value through the setters, then the other's child and attribute lists; the
  // iteration cursors go back to the start of the new lists.
  CNode& operator=(const CNode& other);
  CNode& operator=(const CNode* other);
  // Deletes the whole subtree without recursing, however deep it is.
  ~CNode();

  const QString& GetName() const { return m_name; }
  const QString& GetValue() const { return m_value; }
  bool SetName(const QString& name);  // false, with nothing changed, for a null or empty text
  bool SetValue(const QString& value);

  CNode* GetParent() const { return m_parent; }
  bool SetParent(CNode* parent);  // false for null
  bool IsRoot() const { return m_parent == nullptr; }

  // Takes ownership; false for null. Resets the attribute iteration cursor to the start.
  bool AddAttribute(CAttribute* attribute);
  // False for a null or empty name; an empty value is not set.
  bool AddAttribute(const QString& name, const QString& value);
  // The first in the list (the one added last) with this name; null for none.
  CAttribute* FindAttribute(const QString& name) const;
  CAttribute* GetNextAttribute();
  // Steps the cursor back; null at the first attribute, and also when arriving there.
  CAttribute* GetPrevAttribute();

  // A new empty child of this node, first in the list; both child cursors go to the start.
  CNode* AddChild();
  // Takes ownership of node and puts it first; sets neither its parent nor the iteration cursor.
  CNode* AddChildNode(CNode* node);
  CNode* GetNextChild();

  std::list<CAttribute*> GetAttributes() const;
  std::list<CNode*> GetChildren() const;

  // Names the node "Comment" with the text as its value; true.
  bool SetComment(const QString& text);
  bool IsComment() const { return m_comment; }
  bool SetClosed();  // a processing instruction the reader saw the end of; true
  bool IsClosed() const { return m_closed; }

private:
  using AttributeList = std::list<std::shared_ptr<CAttribute>>;
  using ChildList = std::list<std::shared_ptr<CNode>>;

  void CopyLists(const CNode& other);

  AttributeList m_attributes;
  AttributeList::iterator m_attributeCursor;
  ChildList m_children;
  ChildList::iterator m_childCursor;
  bool m_comment = false;
  bool m_closed = false;
  QString m_name;
  QString m_value;
  CNode* m_parent = nullptr;  // not owned
};
