#pragma once

#include "station/JobPlanner.h"

#include <QtGlobal>

#include <variant>

// The station tests' plans, which are never refused: a refusal ends the test program.
namespace ardenza::testing {

inline station::PlannedJob planned(const station::JobOrder& order)
{
    station::Planned<station::PlannedJob> job = station::planJob(order);
    if (const station::PlanProblem* problem = std::get_if<station::PlanProblem>(&job))
        qFatal("no plan: %s", qPrintable(problem->messages.join(QLatin1String("; "))));
    return std::get<station::PlannedJob>(std::move(job));
}

} // namespace ardenza::testing
