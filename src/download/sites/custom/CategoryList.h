#pragma once
// "获取分类列表": the site's home page read for its category links, one
// "title label = address" line each, for the address memo.
#include "SiteTable.h"
#include "app/Job.h"

#include <QStringList>

namespace Custom {

class CategoryListJob final : public App::Job
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CategoryListJob)

public:
    explicit CategoryListJob(const SiteTable &table, QObject *parent = nullptr) : App::Job(parent), m_table(table) {}
    // After the end: the lines found.
    QStringList lines() const { return m_lines; }

protected:
    void run() override;

private:
    SiteTable m_table;
    QStringList m_lines;
};

} // namespace Custom
