// The main window's lists of the video-over-IP units for the IP Transmitters and IP Receivers
// trees: a root item and, sorted under it, one item per record in use, carrying the record.
#pragma once

#include "network/iptvrecords.h"

#include <vector>

class CStateTreeCtrl;
class QTreeWidgetItem;

// The new root as the parent's last child (a top-level item for null), expanded; null when
// there is no tree.
QTreeWidgetItem* BuildTransmitterList(CStateTreeCtrl* tree, QTreeWidgetItem* parent,
                                      std::vector<IPTransmitterInfo>& records, int count);
QTreeWidgetItem* BuildReceiverList(CStateTreeCtrl* tree, QTreeWidgetItem* parent,
                                   std::vector<IPReceiverInfo>& records, int count);
