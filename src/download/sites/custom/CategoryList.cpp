/*
 * Reads the table's home page with an HTTP client that the job's stop flag can abort, decodes it
 * by the table's charset rules, and logs each category line found, keeping them for lines(). A
 * failed read, logged as "已停止" when the error text is empty, or a page with no lines ends the job
 * as NothingDone.
 */
#include "CategoryList.h"

#include "Pages.h"
#include "web/HttpClient.h"

namespace Custom {

void CategoryListJob::run()
{
    log(QStringLiteral("正在读取分类列表...(") + m_table.home + u')');
    Web::HttpClient http;
    http.setAbortFlag(stopFlag().get());
    const Web::HttpResult h = http.get(m_table.home);
    if (!h.ok) {
        log(QStringLiteral("读取分类列表失败：") + (h.errorText.isEmpty() ? QStringLiteral("已停止") : h.errorText));
        setEnding(Ending::NothingDone);
        return;
    }
    m_lines = CategoryLinks(DecodePage(h.body, m_table), m_table, m_table.home);
    if (m_lines.isEmpty()) {
        log(QStringLiteral("网页中没有找到分类列表。"));
        setEnding(Ending::NothingDone);
        return;
    }
    for (const QString &line : std::as_const(m_lines))
        log(line);
    log(QStringLiteral("共找到 %1 个分类。").arg(m_lines.size()));
}

} // namespace Custom
