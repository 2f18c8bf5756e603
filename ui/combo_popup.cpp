/*
 * Sets the popup's minimum width from its contents.
 */
#include "combo_popup.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QScrollBar>

namespace valdex {

void WidenPopupToEntries(QComboBox* box) {
    QAbstractItemView* list = box->view();
    const int frame = 2 * list->frameWidth();
    const int scrollBar = list->verticalScrollBar()->sizeHint().width();
    // The column hint covers the entries alone: 300 pixels of text with 2 of frame and 14 of
    // scroll bar need 316.
    list->setMinimumWidth(list->sizeHintForColumn(0) + frame + scrollBar);
}

} // namespace valdex
