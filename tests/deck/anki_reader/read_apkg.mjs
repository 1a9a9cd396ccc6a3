// Reads an .apkg with anki-reader (a reader written by others) and prints
// what it finds as JSON: decks with their cards' fields and rendered sides,
// note types, and the media files by name with their sizes.
//   node read_apkg.mjs PACKAGE
import { readFile } from 'node:fs/promises';
import { readAnkiPackage } from 'anki-reader';

const bytes = await readFile(process.argv[2]);
const { collection, media } = await readAnkiPackage(new Blob([bytes]));
const out = { decks: [], models: [], media: {} };
for (const [id, deck] of Object.entries(collection.getDecks())) {
  const cards = Object.values(deck.getCards()).map((card) => {
    const questions = card.getQuestions();
    return {
      fields: card.getFields(),
      question: questions.length > 0 ? questions[0].getQuestionString() : null,
      answer: questions.length > 0 ? questions[0].getAnswerString() : null,
    };
  });
  out.decks.push({ id, name: deck.getName(), cards });
}
for (const model of Object.values(collection.getModels())) {
  out.models.push({
    name: model.getName(),
    fields: model.getFields().map((field) => field.name),
    templates: model.getTemplates().length,
  });
}
for (const [name, blob] of Object.entries(media)) {
  out.media[name] = (await blob.arrayBuffer()).byteLength;
}
process.stdout.write(JSON.stringify(out));
