/*
 * Defines the virtual destructor that lets analyzers be deleted through the base.
 */
#include "analyzer/Analyzer.h"

Analyzer::~Analyzer() = default;
