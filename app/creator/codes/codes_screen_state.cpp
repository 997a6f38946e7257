#include "codes_screen_state.h"

#include "error_surface.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace {

// An empty `code` means that no text was generated or that its lookup found nothing; newCode
// handles both alike.
struct Made {
    std::optional<Code> code;
    QString listingName;
};

// Generation gives a text; the page shows the whole code, so it is looked
// up right after.
QCoro::Task<Made> generateAndLookUp(AvatarCodeList listing)
{
    // The listing is taken by value, so the coroutine owns it across both awaits even if the
    // model's rows are replaced meanwhile.
    const std::optional<QString> text = co_await listing.generateNewCode();
    Made made;
    if (!text)
        co_return made;
    // Awaited on its own: GCC 12 corrupts an await inside a braced
    // initialiser.
    made.code = co_await Code::lookupCode(*text);
    made.listingName = listing.name;
    co_return made;
}

} // namespace

CodesScreenState::CodesScreenState(QObject *parent)
    : QObject(parent)
    , m_model(new AvatarCodeListModel(this))
    , m_refresh(this, QStringLiteral("Reloading the codes"), [this](bool on) { m_model->setLoading(on); })
    , m_lookup(this, QStringLiteral("Looking a code up"))
    , m_generate(this, QStringLiteral("Making a new code"))
{
}

qint64 CodesScreenState::requestLimit() const
{
    // Exact comparison is enough, because the limit is stored already rounded and the slider's end
    // stores maxLimit itself: 50 sends 50, 1000 sends 0.
    return m_limit == maxLimit ? 0 : qint64(std::round(m_limit));
}

int CodesScreenState::listingPageLimit() const
{
    return m_limitText == noLimitText ? int(maxLimit) : int(std::round(m_limit));
}

void CodesScreenState::refresh()
{
    m_refresh.start(Code::getCodes(requestLimit()),
        [this](QList<AvatarCodeList> listings) { m_model->setItems(std::move(listings)); });
}

void CodesScreenState::slide(double value)
{
    // Clamped, then rounded: 0.2 gives 1, 49.5 gives 50, and 999.7 gives 1000 and so the no-limit
    // text. Sliding starts no refresh, unlike typing.
    const double limit = std::round(std::clamp(value, minLimit, maxLimit));
    setLimit(limit, limit >= maxLimit ? noLimitText : QString::number(qint64(limit)));
}

bool CodesScreenState::typeLimit(const QString &text)
{
    bool number = false;
    // The C locale keeps the decimal point a dot whatever the system's language. The finite check
    // below also turns away infinity and NaN, which can parse as numbers.
    const double value = QLocale::c().toDouble(text.trimmed(), &number);
    if (!number || !std::isfinite(value))
        return false;
    if (value >= maxLimit)
        setLimit(maxLimit, noLimitText);
    else
        setLimit(std::round(std::max(value, minLimit)), text);
    // Runs even when setLimit found nothing new, so entering the same number again reloads the
    // list.
    refresh();
    return true;
}

void CodesScreenState::setLimit(double limit, QString text)
{
    // The text is compared too, because "50" and "50.0" are the same limit but show differently in
    // the field.
    if (limit == m_limit && text == m_limitText)
        return;
    m_limit = limit;
    m_limitText = std::move(text);
    emit limitChanged();
}

void CodesScreenState::lookup(const QString &text)
{
    m_lookup.start(
        Code::lookupCode(text),
        [this](std::optional<Code> code) {
            if (!code) {
                emit lookupFailed();
                return;
            }
            emit codeFound(*code, code->avatarNameText(), code->hasAvatarName());
        },
        [this](const UserError &error) {
            // A text that cannot be sent finds nothing; other failures are
            // the error surface's (the task has logged them).
            if (error.kind() == UserError::Kind::Refused)
                emit lookupFailed();
            else
                ErrorSurface::instance()->show(error.userText());
        });
}

void CodesScreenState::newCode(int row)
{
    if (row < 0 || row >= m_model->count())
        return;
    m_generate.start(generateAndLookUp(m_model->listingAt(row)), [this](Made made) {
        if (!made.code) {
            ErrorSurface::instance()->show(tr("No new code was made. Try again."));
            return;
        }
        // The name comes from the listing the code was made for, so it is known here whether or
        // not the lookup supplied one.
        emit codeFound(*made.code, made.listingName, true);
    });
}
