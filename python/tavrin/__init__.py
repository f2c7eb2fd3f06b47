"""tavrin: learns the deformable template shared by a set of images.

learn            the learning core over NumPy response maps
learn_template   images (a folder, files or arrays) to a template
score_images     scores images with a learned template, here or on a Dask cluster
write_pictures   the template's pictures as PNG files
draw_scored_images  scored images with their deformed templates, as a PNG
detect           finds a template in larger images, over positions and scales
save, load       the template file (JSON), shared with the Octave front end
release_work_memory  frees the work memory a call keeps for the next one
"""
from tavrin._core import release_work_memory
from tavrin._learn import CandidatesExhausted, Result, learn
from tavrin.detect import Detections, detect, draw_detections, write_detections_csv
from tavrin.pictures import TilesLeftOut, draw_scored_images, write_pictures
from tavrin.template import Scores, learn_template, score_images
from tavrin.template_file import TemplateFileError, load, save, write_elements_csv, write_scores_csv

__all__ = ["CandidatesExhausted", "Detections", "Result", "Scores", "TemplateFileError", "TilesLeftOut", "detect",
           "draw_detections", "draw_scored_images", "learn", "learn_template", "load", "release_work_memory", "save", "score_images", "write_elements_csv",
           "write_detections_csv", "write_pictures", "write_scores_csv"]
