#include "abstractdemoprojectdatabase.h"

AbstractDemoProjectDatabase::~AbstractDemoProjectDatabase() = default;
