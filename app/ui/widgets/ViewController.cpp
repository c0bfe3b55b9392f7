#include "widgets/ViewController.h"
