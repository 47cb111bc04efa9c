// An IPv4 address field: four octet edits of three digits with painted dots between them. Each
// accepted keystroke is reported to the parent as a command; the address is read and written as
// four octets.
#pragma once

#include <QLineEdit>
#include <QRect>
#include <QWidget>
#include <cstdint>

class CDataExchange;
class CIPAddrCtl;

// Window style bit: a filled field is not range-checked before the caret moves on.
constexpr unsigned IPS_NOVALIDATE = 0x0001;

// The address as the get operation reports it.
struct IPAddrRecord {
  uint8_t nAddr[4] = {};
  uint32_t nInField = 0;  // 0 all valid, else the first failing field, 1 to 4
};

// Commands to the parent after each accepted keystroke, by notification mode.
enum IPAddrCommand : int {
  CMD_IPADDR_CHANGED = 1200,      // mode 0
  CMD_IPADDR_CHANGED_ALT = 1199,  // modes other than 0 and 2
  CMD_IPADDR_CHANGED_2 = 1454,    // mode 2
};

// One octet field: filters characters and hands navigation keys to its control.
class CIPAddrEdit : public QLineEdit {
  Q_OBJECT
public:
  explicit CIPAddrEdit(QWidget* parent = nullptr);
  ~CIPAddrEdit() override;
  void SetParentControl(CIPAddrCtl* control) { m_pParent = control; }
  int FieldId() const { return m_nId; }

protected:
  bool event(QEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

private:
  friend class CIPAddrCtl;
  CIPAddrCtl* m_pParent = nullptr;
  int m_nId = 0;
};

class CIPAddrCtl : public QWidget {
  Q_OBJECT
public:
  explicit CIPAddrCtl(QWidget* parent = nullptr, unsigned style = 0);
  ~CIPAddrCtl() override;

  // Places the control in parent at rect with a control id (its object name).
  bool Create(unsigned style, const QRect& rect, QWidget* parent, int id);
  // Field 1 to 4, else null.
  CIPAddrEdit* GetEditControl(int field) const;

  // Reads the four fields; on a missing or out-of-range octet says so when `report` is set,
  // puts the focus on that field and returns false with the field in the record.
  bool GetAddress(bool report, IPAddrRecord* record);
  // Shows four octets, first octet first.
  bool SetAddress(const uint8_t octets[4]);
  bool SetReadOnly(bool readOnly);

  bool IsReadOnly() const { return m_bReadOnly; }
  bool IsNoValidation() const { return m_bNoValidate; }

  // Codes handed up by the fields: keys by their character or virtual-key code, 42 after every
  // accepted character, 45 when a field holds three characters.
  enum : int {
    kTab = 9,
    kEnter = 13,
    kSpace = 32,
    kLeft = 37,
    kRight = 39,
    kNotify = 42,
    kFieldComplete = 45,
    kDot = 46,
  };
  void OnChildChar(int code, CIPAddrEdit* field);

  // Chooses the command sent after each accepted keystroke (0: 1200, 2: 1454, else 1199).
  int m_nNotifyMode = 0;

  // How a refused character sounds; tests replace it.
  static void (*s_pfnBeep)();

protected:
  void resizeEvent(QResizeEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void changeEvent(QEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;

private:
  void Layout();
  void FocusField(int id, bool select);
  void ApplyFieldColours();
  void ReportRange(int value);

  CIPAddrEdit* m_Addr[4] = {};
  QRect m_rcAddr[4];
  QRect m_rcDot[3];
  bool m_bEnabled = true;
  bool m_bReadOnly = false;
  bool m_bNoValidate = false;
};

// Dialog data exchange of an address field as four octets or as "a.b.c.d" text. Saving an
// incomplete address says so and keeps the dialog open on the field.
void DDX_IPAddr(CDataExchange* pDX, int id, uint8_t octets[4]);
void DDX_IPAddr(CDataExchange* pDX, int id, QString& address);
