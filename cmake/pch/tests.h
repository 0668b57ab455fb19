// Headers every test includes (Qt Test brings the whole of Qt Core), parsed
// once per set of Qt modules the test code links instead of once per test;
// those modules decide what it gets (QT_*_LIB come from them).
#ifdef QT_TESTLIB_LIB
#include <QtTest/QtTest>
#else
// Test code that does not link Qt Test (the fuzz targets' replays) must not
// see its headers: unoptimised, code they define inline refers to the library.
#include <QtCore/QtCore>
#endif
#ifdef QT_WIDGETS_LIB
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>
#include <QWidget>
#endif

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>
