#pragma once
// The parser of the lookups' search phrases: words joined by "and", "or" and "not" (blank-separated words count
// as joined by "and"; "and" and "or" are equally strong and group to the right), with brackets. TaaSearchParser
// reads the phrase into a list in reverse Polish notation (TaaRPNNode and its kinds); TDM1::GetSearchSQL turns
// that list into an SQL condition with a TaaStringStack. A syntax error raises ESearchSyntax with a German text;
// "and" or "or" where a word belongs is such an error ("or" alone, "a and or b").
//
//   TaaSearchParser p(QStringLiteral("schraube or (mutter not rot)"));
//   for (const TaaRPNNode *n = p.RPN(); n; n = n->Next()) ...

#include "core/kivoclients.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace kivo {

class ESearchSyntax : public EKIVOException
{
public:
    using EKIVOException::EKIVOException;
};

// One element of the reverse Polish list; the elements form a chain, and a node owns the rest of it.
class TaaRPNNode
{
public:
    virtual ~TaaRPNNode();
    TaaRPNNode() = default;
    TaaRPNNode(const TaaRPNNode &) = delete;
    TaaRPNNode &operator=(const TaaRPNNode &) = delete;
    // Puts aNode at the end of the chain that starts here (takes it over).
    void Append(std::unique_ptr<TaaRPNNode> aNode);
    const TaaRPNNode *Next() const { return FNext.get(); }

private:
    std::unique_ptr<TaaRPNNode> FNext;
};

class TaaRPNWord : public TaaRPNNode
{
public:
    explicit TaaRPNWord(const QString &aWord) : FWord(aWord) {}
    ~TaaRPNWord() override = default;
    const QString &Word() const { return FWord; }

private:
    QString FWord;
};

class TaaRPN_AND : public TaaRPNNode
{
public:
    ~TaaRPN_AND() override = default;
};
class TaaRPN_OR : public TaaRPNNode
{
public:
    ~TaaRPN_OR() override = default;
};
class TaaRPN_NOT : public TaaRPNNode
{
public:
    ~TaaRPN_NOT() override = default;
};

class TaaSearchParser
{
public:
    explicit TaaSearchParser(const QString &aPhrase);
    virtual ~TaaSearchParser() = default;

    // Lower-cases the letters A to Z and drops a list built before.
    void SetPhrase(const QString &aPhrase);
    const QString &Phrase() const { return FPhrase; }
    // The head of the list, built on the first call; nullptr for an empty phrase. Throws ESearchSyntax.
    const TaaRPNNode *RPN();

private:
    void NextToken();
    std::unique_ptr<TaaRPNNode> ParseExpr();
    std::unique_ptr<TaaRPNNode> ParseFactor();
    std::unique_ptr<TaaRPNNode> ParseTerm();

    QString FPhrase;
    int FPosn = 1;
    QString FCurWord;
    std::unique_ptr<TaaRPNNode> FRPN;
    bool FBuilt = false;
};

// A stack of texts; popping an empty stack gives the empty text.
class TaaStringStack
{
public:
    TaaStringStack();
    virtual ~TaaStringStack() = default;
    void Push(const QString &aItem);
    QString Pop();
    qint32 Count() const { return FSP; }
    bool IsEmpty() const { return FSP == 0; }

private:
    QStringList FStack;
    qint32 FSP = 0;
};

} // namespace kivo
