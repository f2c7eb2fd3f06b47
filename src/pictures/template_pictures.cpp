// The pictures of a template drawn and written as wholes.
#include "src/pictures/template_pictures.h"

#include "src/pictures/raster.h"

#include <filesystem>
#include <new>
#include <system_error>
#include <utility>

namespace tavrin {

Fault makeFolder(const std::string& folder) {
    // drawScoredImages passes an empty name for a file given without a folder, as the parent path
    // of "a.png" is empty.
    if (folder.empty()) return Fault();
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    // An existing folder is no error for create_directories. The second call writes to the same
    // error, so an error still clear in the message below means that the name exists but is not a
    // folder.
    if (!error && std::filesystem::is_directory(folder, error)) return Fault();
    return makeFault(FaultKind::CannotWrite, folder,
                     "cannot make the folder " + folder + (error ? ": " + error.message() : ": a file has its name"));
}

Fault writeTemplatePictures(const TrainedTemplate& t, const PictureOptions& options, const std::string& folder,
                            TemplatePictureFiles& out) {
    const int rows = t.options.imageSize[0], cols = t.options.imageSize[1];
    Symbols symbols;
    Raster templateRaster, scoresRaster;
    GridPicture images, steps;
    // The symbols come first because the template picture and the steps picture are both drawn
    // with them.
    if (Fault fault = elementSymbolSet(t.options.numOrient, t.options.halfSize, symbols)) return fault;
    if (Fault fault = templatePicture(rows, cols, t.elements, symbols, options.scale, templateRaster)) return fault;
    if (Fault fault = imagesPicture(t.images, t.sketches, t.names, t.scores, options, images)) return fault;
    if (Fault fault = stepsPicture(rows, cols, t.elements, symbols, options, steps)) return fault;
    if (Fault fault = scorePlot(t.mean, t.gain, t.options.threshold, options.font, scoresRaster)) return fault;
    // The folder is made only after the last drawing has succeeded. From here on the files are
    // written one by one, and a failed write leaves the ones before it in place.
    if (Fault fault = makeFolder(folder)) return fault;
    // Guards the joining of paths and the strings made from them, which can run out of memory; the
    // drawing calls above report that as a fault themselves.
    try {
        const std::filesystem::path base(folder);
        TemplatePictureFiles files;
        files.templateFile = (base / "template.png").string();
        files.images = (base / "images.png").string();
        files.steps = (base / "steps.png").string();
        files.scores = (base / "scores.png").string();
        if (Fault fault = writePng(templateRaster, files.templateFile)) return fault;
        if (Fault fault = writePng(images.raster, files.images)) return fault;
        if (Fault fault = writePng(steps.raster, files.steps)) return fault;
        if (Fault fault = writePng(scoresRaster, files.scores)) return fault;
        files.imagesShown = images.shown;
        files.imagesTotal = images.total;
        files.stepsShown = steps.shown;
        files.stepsTotal = steps.total;
        // Filled only when all four files are written, so after a fault the caller's value is
        // unchanged.
        out = std::move(files);
    } catch (const std::bad_alloc&) {
        return makeFault(FaultKind::OutOfMemory, "", "not enough memory for the file names");
    }
    return Fault();
}

// Each stage feeds the next: the symbols draw the sketches, the sketches are laid over the images,
// and the finished picture is written. No folder or file is touched until the drawing has
// succeeded.
Fault drawScoredImages(const ImagesToDraw& s, const PictureOptions& options, const std::string& file,
                       ScoredDrawing& out) {
    Symbols symbols;
    ScoredDrawing drawing;
    GridPicture picture;
    if (Fault fault = elementSymbolSet(s.options.numOrient, s.options.halfSize, symbols)) return fault;
    // The sketches go straight into the result, so the caller receives the very ones that the
    // picture shows, including those of images left out by maxTiles.
    if (Fault fault = scoredSketches(s.options.imageSize[0], s.options.imageSize[1], s.elements, s.places,
                                     s.options.deformedDrawCount, symbols, drawing.sketches))
        return fault;
    if (Fault fault = imagesPicture(s.images, drawing.sketches, s.names, s.scores, options, picture)) return fault;
    if (Fault fault = makeFolder(std::filesystem::path(file).parent_path().string())) return fault;
    if (Fault fault = writePng(picture.raster, file)) return fault;
    drawing.shown = picture.shown;
    drawing.total = picture.total;
    // Handed over last, so a failed write gives the caller no sketches or counts.
    out = std::move(drawing);
    return Fault();
}

}  // namespace tavrin
