/*
 * Gives the otherwise pure interface its virtual destructor, defined once here.
 */
#include "abstractprojectdatabase.h"

AbstractProjectDatabase::~AbstractProjectDatabase() = default;
