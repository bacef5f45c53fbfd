#pragma once

// The statements behind the commercial and training reports, built from the session's
// filter record. Every value from the filter travels as a bound parameter: the period as
// two timestamps (the final day included to its very end), the representative and the
// client as integers, the client situations as a text array read back from their stored
// list, so that no text from a settings file ever becomes part of a statement.

#include "data/SharedQuery.h"

struct TDadosFiltro;

// The columns of each report's base statement, in order.
QString ComercialBaseSql();
QString TreinamentoBaseSql();

// Commercial report of a representative (or all of them) over the filter's period.
SqlStatement ComercialPorRepresentanteSql(const TDadosFiltro &filtro);
// Commercial report of clients in the filter's situations (or any), over its period when
// both of its dates are set.
SqlStatement ComercialPorSituacaoClienteSql(const TDadosFiltro &filtro);
// Every appointment of a client (or all of them) over the filter's period.
SqlStatement TreinamentoPorClienteSql(const TDadosFiltro &filtro);
