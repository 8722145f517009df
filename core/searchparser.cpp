#include "core/searchparser.h"

namespace kivo {

namespace {
const QString kMissingTerm = QStringLiteral("SuchEngine: 1. Suchbegriff fehlt");
const QString kMissingBracket = QStringLiteral("SuchEngine: letzter Suchbegriff fehlt");
} // namespace

TaaRPNNode::~TaaRPNNode()
{
    // the rest of the chain goes one node after the other, however long it is
    std::unique_ptr<TaaRPNNode> next = std::move(FNext);
    while (next)
        next = std::move(next->FNext);
}

void TaaRPNNode::Append(std::unique_ptr<TaaRPNNode> aNode)
{
    TaaRPNNode *last = this;
    while (last->FNext)
        last = last->FNext.get();
    last->FNext = std::move(aNode);
}

TaaSearchParser::TaaSearchParser(const QString &aPhrase)
{
    SetPhrase(aPhrase);
}

void TaaSearchParser::SetPhrase(const QString &aPhrase)
{
    QString p = aPhrase;
    for (QChar &c : p)
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + 32);
    FPhrase = p;
    FRPN.reset();
    FBuilt = false;
}

void TaaSearchParser::NextToken()
{
    FPosn += int(FCurWord.size());
    while (FPosn <= FPhrase.size() && FPhrase.at(FPosn - 1) == u' ')
        ++FPosn;
    if (FPosn > FPhrase.size()) {
        FCurWord.clear();
        return;
    }
    const QChar c = FPhrase.at(FPosn - 1);
    if (c == u'(' || c == u')') {
        FCurWord = c;
        return;
    }
    int end = FPosn;
    while (end <= FPhrase.size()) {
        const QChar d = FPhrase.at(end - 1);
        if (d == u' ' || d == u'(' || d == u')')
            break;
        ++end;
    }
    FCurWord = FPhrase.mid(FPosn - 1, end - FPosn);
}

const TaaRPNNode *TaaSearchParser::RPN()
{
    if (!FBuilt) {
        FBuilt = true;
        if (!FPhrase.isEmpty()) {
            FPosn = 1;
            FCurWord.clear();
            NextToken();
            if (!FCurWord.isEmpty())
                FRPN = ParseExpr();
        }
    }
    return FRPN.get();
}

std::unique_ptr<TaaRPNNode> TaaSearchParser::ParseExpr()
{
    std::unique_ptr<TaaRPNNode> list = ParseFactor();
    std::unique_ptr<TaaRPNNode> op;
    if (FCurWord == u"and") {
        NextToken();
        op = std::make_unique<TaaRPN_AND>();
    } else if (FCurWord == u"or") {
        NextToken();
        op = std::make_unique<TaaRPN_OR>();
    } else if (!FCurWord.isEmpty() && FCurWord != u")") {
        op = std::make_unique<TaaRPN_AND>(); // the next word starts the rest
    } else {
        return list;
    }
    list->Append(ParseExpr());
    list->Append(std::move(op));
    return list;
}

std::unique_ptr<TaaRPNNode> TaaSearchParser::ParseFactor()
{
    if (FCurWord == u"not") {
        NextToken();
        std::unique_ptr<TaaRPNNode> list = ParseFactor();
        list->Append(std::make_unique<TaaRPN_NOT>());
        return list;
    }
    return ParseTerm();
}

std::unique_ptr<TaaRPNNode> TaaSearchParser::ParseTerm()
{
    if (FCurWord == u"(") {
        NextToken();
        std::unique_ptr<TaaRPNNode> list = ParseExpr();
        if (FCurWord != u")")
            throw ESearchSyntax(kMissingBracket);
        NextToken();
        return list;
    }
    // an operator where a term belongs: the phrase ends after it or is only an operator
    if (FCurWord.isEmpty() || FCurWord == u"and" || FCurWord == u"or")
        throw ESearchSyntax(kMissingTerm);
    auto word = std::make_unique<TaaRPNWord>(FCurWord);
    NextToken();
    return word;
}

TaaStringStack::TaaStringStack()
{
    for (int i = 0; i < 16; ++i)
        FStack << QString();
}

void TaaStringStack::Push(const QString &aItem)
{
    if (FSP == FStack.size()) {
        const qsizetype n = FStack.size();
        for (qsizetype i = 0; i < n; ++i)
            FStack << QString();
    }
    FStack[FSP++] = aItem;
}

QString TaaStringStack::Pop()
{
    if (FSP == 0)
        return QString();
    return std::exchange(FStack[--FSP], QString());
}

} // namespace kivo
