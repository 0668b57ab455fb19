// Headers nearly every source of a layer includes, parsed once per layer
// instead of once per source. Only what a layer's own sources use widely:
// a larger set (whole Qt modules) costs more to load than it saves. The
// Qt modules a layer links decide what it gets (QT_*_LIB come from them).
#include <QByteArray>
#include <QDebug>
#include <QFile>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariant>
#include <QVector>
#ifdef QT_WIDGETS_LIB
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <QWidget>
#endif

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>
